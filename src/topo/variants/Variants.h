// The device variants: each class replaces single analysis steps of ITopo
// for one product family and inherits the rest.
#pragma once

#include "topo/variants/Brask.h"
#include "topo/variants/Corvel.h"
#include "topo/variants/Dunmer.h"
#include "topo/variants/Eskel.h"
#include "topo/variants/Falun.h"
#include "topo/variants/FalunGest.h"
#include "topo/variants/Halvern.h"
