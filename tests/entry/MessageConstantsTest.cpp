// The installed header's message constants compile to the table's values
// (scripts/message-constants.py --check compares the whole block as text).
#include <gtest/gtest.h>

#include <mervane/mervane.h>

#include "entry/Messages.h"

static_assert(MERVANE_MSG_RESOURCE_UNFOUND_LEVEL == msg::kResourceUnfound.level);
static_assert(MERVANE_MSG_RESOURCE_UNFOUND_CODE == msg::kResourceUnfound.code);
static_assert(MERVANE_MSG_DSP_OPEN_FAIL_LEVEL == msg::kDspOpenFail.level);
static_assert(MERVANE_MSG_DSP_OPEN_FAIL_CODE == msg::kDspOpenFail.code);
static_assert(MERVANE_MSG_RECORD_CUT_LEVEL == msg::kRecordCut.level);
static_assert(MERVANE_MSG_RECORD_CUT_CODE == msg::kRecordCut.code);
