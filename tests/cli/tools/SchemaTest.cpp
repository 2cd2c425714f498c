// mervane schema: the kept schema files are what the command prints, its
// usage errors, and a "$schema" key that the readers accept and ignore.
#include <gtest/gtest.h>

#include <string>

#include "cJson/TopoDocument.h"
#include "cli/tools/ToolTestSupport.h"
#include "entry/ExportModules.h"
#include "support/TestSupport.h"

namespace {

TEST(SchemaCommand, KeptFilesAreWhatTheCommandPrints) {
    for (const std::string kind : {"topology", "resource"}) {
        SCOPED_TRACE(kind);
        const tooltest::ToolRun run = tooltest::RunTool({"schema", kind});
        ASSERT_EQ(run.status, 0);
        const std::string kept =
            testsupport::ReadFile(testsupport::SourceDir() / "schemas" / (kind + ".schema.json"));
        EXPECT_EQ(run.out, kept) << "schemas/" << kind
                                 << ".schema.json is out of date: write it again with 'mervane schema " << kind
                                 << "'";
        EXPECT_EQ(run.out.back(), '\n');
    }
}

TEST(SchemaCommand, UsageErrors) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"schema"}, {"schema", "flowchart"}, {"schema", "topology", "resource"}, {"schema", "--json"}}) {
        const tooltest::ToolRun run = tooltest::RunTool(args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(run.err.empty());
    }
}

// The schemas allow "$schema" at the top so that editors find them; the
// readers take it for a key they do not know.
TEST(SchemaCommand, ReadersIgnoreSchemaKey) {
    const std::string body = R"("contents":{"version":2,"list_topo":[{"id":"t","list_module":[{"id":"a","type":1}]}]})";
    TopoDocument plain, named;
    ASSERT_TRUE(plain.fromString("{" + body + "}"));
    ASSERT_TRUE(named.fromString(R"({"$schema":"schemas/topology.schema.json",)" + body + "}"));
    EXPECT_EQ(named.toString(), plain.toString());

    testsupport::ScopedWorkDir dir;
    const std::string modules = R"("modules":[{"module_type":1,"cpu_ulitity":2.5,"level_num":1}])";
    testsupport::WriteFile(dir.Path() / "plain.json", "{" + modules + "}");
    testsupport::WriteFile(dir.Path() / "named.json", R"({"$schema":"schemas/resource.schema.json",)" + modules + "}");
    ExportModules plainCatalogue, namedCatalogue;
    bool failed = true;
    ASSERT_GT(plainCatalogue.LoadFile((dir.Path() / "plain.json").string()), 0);
    ASSERT_GT(namedCatalogue.LoadFile((dir.Path() / "named.json").string(), &failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(namedCatalogue.toString(), plainCatalogue.toString());
}

}  // namespace
