// The command table. It is a function-local static, so that nothing depends
// on the order in which files are initialised.
#include "Commands.h"

#include <string>

#include "tools/Diff.h"
#include "tools/Graph.h"
#include "tools/Inspect.h"
#include "tools/ToolCommands.h"
#include "support/CommandOptions.h"

namespace cli {

// The one list that both dispatch and help work from: RunCli and RunHelp look a command up through
// FindCommand, and PrintHelp walks the rows in order, so the order here is the order the user
// sees. PrintHelp also pads each name to the longest one. That is "completion" with 10 letters, so
// "diff" is followed by 10 - 4 + 2 = 8 spaces before its summary.
const std::vector<Command>& CommandTable() {
    // A row holds the name, the function that runs the command, the one-line summary, the function
    // that makes the help text, and the option specs. The help functions are stored here, not
    // called, so building the table builds no text. A null help function has a meaning of its own:
    // RunCli then hands --help on to the command's run function, and PrintCommandHelp prints the
    // tool's general help. Names have to be unique, since a lookup stops at the first match.
    static const std::vector<Command> commands = {
        {"compile", RunCompile, "compile a topology document for a product",
         [] {
             // The explicit std::string makes the lambda return a string object; a bare literal
             // would make its return type a const char*. PrintCommandHelp sends the text out with
             // nothing added, so the closing newline has to be part of it. RunCli asks for this
             // text before the command runs, whenever --help or -h stands anywhere before a "--".
             // So "mervane compile -o --help" prints the help and does not take --help as a file
             // name. The text is kept by hand beside CompileOptionSpecs, and nothing in the row
             // ties the two together: an option added to one needs adding to the other.
             return std::string(
                 "Usage: mervane compile TOPOLOGY|FOLDER|- [--product TYPE] [--subtype N]\n"
                 "                       [--resource FILE] [--output FILE|-] [--dir DIR]\n"
                 "                       [--json] [--quiet|--verbose] [--strict]\n"
                 "                       [--color=auto|always|never]\n"
                 "\n"
                 "Compiles the topology document TOPOLOGY for product TYPE with one call of the\n"
                 "library. Before the call, the inputs must be readable and the call's files\n"
                 "writable; else the reason is printed (\"mervane: cannot write\n"
                 "/x/flowchart.db: Permission denied\") and no call is made. Then it prints\n"
                 "the call's warnings and errors as they come, the findings of the checks of\n"
                 "'mervane validate --resource' on the call's own read of its inputs\n"
                 "(FILE:LINE:COLUMN: LEVEL: TEXT [POINTER], at validate's levels), the summary\n"
                 "table with its warnings and notes, the files written, and last the count of\n"
                 "every error and warning printed (\"done: 0 errors, 1 warning\"). A note\n"
                 "(what follows from the product's own rules) is not counted.\n"
                 "\n"
                 "A FOLDER holding topology.json, dsp_resource.json and product (type and\n"
                 "subtype, as the bundled examples have) compiles with those, unless --product\n"
                 "or --resource is given; - reads the topology from standard input.\n"
                 "\n"
                 "Options:\n"
                 "  --product TYPE       product type code (see 'mervane products')\n"
                 "  --subtype N          product subtype (default 0)\n"
                 "  --resource FILE      DSP resource file: the module catalogue\n"
                 "  -o, --output FILE    analysed topology to write (default: STEM.out.json in\n"
                 "                       the call folder, STEM being TOPOLOGY's name without\n"
                 "                       its extension, the FOLDER's name, or stdin); - writes\n"
                 "                       it to standard output and everything else to standard\n"
                 "                       error; TOPOLOGY itself is allowed, the resource file\n"
                 "                       and the call's flowchart.db and dsplog.txt are refused,\n"
                 "                       and so is a TOPOLOGY or resource file that is one of\n"
                 "                       those two\n"
                 "  --dir DIR            the call folder (created when missing), where\n"
                 "                       flowchart.db, dsplog.txt and the analysed topology are\n"
                 "                       written (default: the current directory)\n"
                 "  --json               print each message as one JSON object a line:\n"
                 "                       {\"level\":\"error\",\"code\":5,\"text\":\"...\"}, every\n"
                 "                       message of the call, then each finding and the summary\n"
                 "  -q, --quiet          print warnings and errors only\n"
                 "  -v, --verbose        print the call's info lines too, and the summary's\n"
                 "                       module lists and cross-DSP links\n"
                 "  --strict             a warning fails the compile too (exit 1), for CI;\n"
                 "                       notes (what the product's own rules do) pass\n"
                 "  --color=WHEN         colour the level words: auto (default: on a terminal\n"
                 "                       unless NO_COLOR is set), always or never\n"
                 "  --report FILE        also write FILE, one HTML page of the compile that\n"
                 "                       works offline: overview, picture, modules, messages\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "dsplog.txt holds every message of the call, whatever is printed.\n"
                 "\n"
                 "Exit status: 0 when the call returned 0 and no error came, 1 when the call\n"
                 "returned -1, an error came, a pre-call check failed, or (--strict) a warning\n"
                 "came, 2 for a usage error.\n");
         },
         CompileOptionSpecs},
        {"graph", tools::GraphCommand, "draw an analysed topology as a Graphviz graph (dot, svg, png, pdf)",
         [] {
             // The budget is fetched each time the help is asked for, so the printed number
             // follows PrintedCpuBudget and is not a second copy to maintain. Naming it first also
             // keeps the long expression below to plain joins.
             const std::string budget = std::to_string(PrintedCpuBudget());
             // Adjacent literals are merged by the compiler, while each computed part is joined
             // with +. That works because one side of every + is a std::string; two literals with
             // a + between them would not compile. The result is already a std::string, so no
             // explicit conversion is needed as in the compile row. In the sample of a DSP box,
             // the literal "29.00" and the argument 29.0f are the same load written twice:
             // LoadAgainstBudget supplies only the text that follows the number, so a new sample
             // load has to be changed in both places.
             return "Usage: mervane graph ANALYSED.json [--resource FILE] [--topology FILE] [-o FILE]\n"
                 "                     [--format dot|svg|png|pdf]\n"
                 "\n"
                 "Draws the first topology of an analysed topology file (the output of\n"
                 "'mervane compile') as a Graphviz graph: one box per DSP (AEC chain DSPs\n"
                 "too), one node per module with its id, type and nid, its input ports on\n"
                 "the left and its output ports on the right. Links between DSPs are red,\n"
                 "the dummy modules the analysis adds (link and AEC dummies) grey and\n"
                 "dashed, the edges into inputs that cut a loop dashed, and a dashed purple\n"
                 "edge leads from an AEC chain to the DSP it feeds. A legend at the top\n"
                 "names every colour and line style the picture uses.\n"
                 "\n"
                 "Options:\n"
                 "  --resource FILE      the DSP resource file of the compile: each module shows\n"
                 "                       its type's name (\"peq (30)\") and CPU cost, each DSP\n"
                 "                       box its load against the budget of " + budget + " (\"DSP 0:\n"
                 "                       29.00" + tools::LoadAgainstBudget(29.0f) + "\"), a DSP over it in red\n"
                 "  --topology FILE      the topology that was compiled: its modules that the\n"
                 "                       analysis left out are drawn greyed, with the reason\n"
                 "  -o, --output FILE    write to FILE, which may not be an input (default:\n"
                 "                       standard output); its extension (.dot or .gv, .svg,\n"
                 "                       .png, .pdf) gives the format\n"
                 "  --format FORMAT      dot (the default), or svg, png or pdf rendered with\n"
                 "                       Graphviz's dot, which must be installed (on Debian:\n"
                 "                       apt-get install graphviz); overrides the extension\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "Exit status: 0 success, 1 a file cannot be read or rendered, 2 usage error.\n";
         },
         GraphOptionSpecs},
        {"inspect", tools::RunInspect, "verify and decode a flowchart.db image, record by record, per DSP",
         [] {
             // No part of this text is computed, so one merged literal is wrapped in std::string.
             // The figure of 12 buffer counts is therefore a fixed word of the help and has to be
             // edited by hand if the image header changes. The exit statuses are described as a
             // contract for scripts: warnings alone still give 0, and a cut or damaged image gives
             // 1, the same status as a file that cannot be read.
             return std::string(
                 "Usage: mervane inspect FLOWCHART.db [--json]\n"
                 "\n"
                 "Verifies the CRC of a flowchart image and decodes it: the header (module\n"
                 "count, version, the 12 buffer counts) and every record (module number,\n"
                 "type, tag, port counts, DSP, interface type, buffer numbers, physical\n"
                 "ports), grouped per DSP. A cut or inconsistent image is reported with the\n"
                 "record and the byte offset concerned; nothing past the end is read, and\n"
                 "no more records are decoded than the header counts: bytes after them are\n"
                 "reported with their offset and length.\n"
                 "\n"
                 "Options:\n"
                 "  --json               print the result as one JSON object\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "Exit status: 0 the image holds together (warnings allowed), 1 it is cut,\n"
                 "damaged or cannot be read, 2 usage error.\n");
         },
         InspectOptionSpecs},
        {"diff", tools::RunDiff, "compare two analysed topologies or two flowchart.db images",
         [] {
             // Taken once and used in both sample lines below, so that the two DSPs of the example
             // show the same budget, the one that the tool prints elsewhere in its help.
             const std::string budget = std::to_string(PrintedCpuBudget());
             // Only the budget in the sample is live; the loads, module counts and buffer counts
             // around it are fixed text. The load change 70.00 -> 74.00 appears twice, once in the
             // summary sample and once in the part on --all, so the two should be edited together.
             // The exit statuses follow the custom of the diff utility: 1 means that differences
             // were found, and trouble of any kind is 2. A script that takes 1 for a failure, as
             // it may for compile or validate, would misread this command. The order and matching
             // rules are spelled out because scripts may read the output line by line.
             return "Usage: mervane diff A B [--all] [--json] [--resource FILE]\n"
                 "                    [--resource-a FILE --resource-b FILE]\n"
                 "                    [--document-a FILE --document-b FILE]\n"
                 "\n"
                 "Shows what changed from A to B: two analysed topology documents (the\n"
                 "output of 'mervane compile') or two flowchart.db images, told apart by\n"
                 "their content. First a summary, for example\n"
                 "\n"
                 "  DSP 0: load 70.00 -> 74.00 of " + budget + ", 11 -> 10 modules, 15 -> 14 buffers\n"
                 "  DSP 1: load 39.00 -> 55.00 of " + budget + ", 5 -> 6 modules, 9 -> 13 buffers\n"
                 "  moved DSP 0 -> 1: automixer\n"
                 "  follow-on changes: 22 buffer numbers, 1 module number, ... (--all lists each)\n"
                 "\n"
                 "per DSP its CPU load (with the resource files, by the analysis's own cost\n"
                 "rule), its modules (link dummies not counted) and its buffers, before and\n"
                 "after; the modules that moved DSP, that were added or removed (with their\n"
                 "count when more than one, the first ten named); and how many changes of\n"
                 "each kind follow from those: buffer and module numbers and physical ports\n"
                 "handed out again, places in the order, connections that take another way\n"
                 "through the link dummies, changes of the link dummies themselves, routes,\n"
                 "the image's length and checksum. Then every other change, one a line as\n"
                 "--all writes it; a connection that now leads elsewhere shows where it\n"
                 "leads, through the link dummies:\n"
                 "\n"
                 "  module mic1: connection output 0 to mixer input 0 through dummy_output0, dummy_input1 added\n"
                 "\n"
                 "When only kinds that follow from others changed, nothing explains them\n"
                 "and each of those changes is listed.\n"
                 "\n"
                 "With --all, every change one a line, SUBJECT: FIELD BEFORE -> AFTER, or\n"
                 "SUBJECT: [FIELD] added|removed, for example\n"
                 "\n"
                 "  module mixer: dsp 0 -> 1\n"
                 "  module mixer: connection output 0 to meter input 0 added\n"
                 "  dsp 1: buffers 14 -> 15\n"
                 "\n"
                 "preceded, with the resource files, by each load that changed\n"
                 "(\"dsp 0: load 70.00 -> 74.00\").\n"
                 "\n"
                 "Documents: the document's version and topology count, then of the first\n"
                 "topology its id, the buffer count of each DSP (buffer_num), the modules\n"
                 "matched by id, and the routes (list_route entries, added or removed).\n"
                 "Per module: dsp (dsp_index), position (its place in list_module), nid,\n"
                 "type, tag (tag_id), interface_type, rx_num, tx_num, each input and output\n"
                 "port (added or removed, its bid, phy_id and int_type) and the connections\n"
                 "of each output.\n"
                 "Images: the length, whether the CRC verifies, trailing bytes and a cut\n"
                 "record, then the header fields (crc, module_count, reserved, version, the\n"
                 "buffer count of each DSP), then the records with the same per-module\n"
                 "fields and their module number (number). With the analysed documents of\n"
                 "both compiles (--document-a, --document-b) a record is the module of its\n"
                 "number (nid) there, matched and named by its id; otherwise records are\n"
                 "named by their number and matched by the longest run of records alike in\n"
                 "all but their number and buffers, those between the same two records of\n"
                 "that run paired in turn. An image is decoded up to the record count its\n"
                 "header gives.\n"
                 "\n"
                 "Order: the document, topology or image and its header first, then the DSP\n"
                 "buffer counts, then the modules in B's order (a module new in B as\n"
                 "added), then the modules only A has in A's order, then the routes only A\n"
                 "has and those only B has. A module's n-th id (or number) on one side\n"
                 "matches the n-th on the other, shown as ID#N from the second on. A\n"
                 "position is reported only for the fewest modules whose moves explain B's\n"
                 "order. Identical inputs print nothing.\n"
                 "\n"
                 "Options:\n"
                 "  --all                list every change, one a line, without the summary\n"
                 "  --json               print every change and the summary as one JSON object\n"
                 "  --resource FILE      the DSP resource file of both compiles, for the loads\n"
                 "  --resource-a FILE    the resource file of A's compile (with --resource-b)\n"
                 "  --resource-b FILE    the resource file of B's compile (with --resource-a)\n"
                 "  --document-a FILE    with two images: the analysed document of A's compile\n"
                 "                       (with --document-b), to match records by module id\n"
                 "  --document-b FILE    with two images: the analysed document of B's compile\n"
                 "  --report FILE        also write FILE, one HTML page of the comparison\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "Exit status: 0 no change, 1 changes (a load that changed is one), 2 trouble\n"
                 "(a usage error, a file that cannot be read or is neither kind, a document\n"
                 "read only in part, two files of different kinds, or output that cannot be\n"
                 "written).\n";
         },
         DiffOptionSpecs},
        {"validate", tools::ValidateCommand, "check a topology document (and a resource file) without compiling it",
         [] {
             // The budget is joined in the middle of a sentence, so the line breaks around it are
             // set by hand and the length of that line varies with the digits of the number. The
             // leading literal and the std::string from to_string make the whole expression a
             // std::string. The text draws the line between the two levels, and the exit status
             // depends on it: a document with warnings alone gives 0, one error gives 1. The
             // product checks are described as needing --resource too, which is why the usage line
             // alone does not tell the whole rule about --product.
             return "Usage: mervane validate TOPOLOGY [--resource FILE] [--product TYPE [--subtype N]]\n"
                 "                        [--json] [--color=auto|always|never]\n"
                 "\n"
                 "Checks a topology document without compiling it: no file is written. Each\n"
                 "finding is one line, FILE:LINE:COLUMN: LEVEL: TEXT [POINTER], as compilers\n"
                 "print theirs: its file, the line and column of its place in the text, and\n"
                 "the place as a JSON Pointer; inside a module, the text names the module:\n"
                 "  - keys that no field has (with the nearest key as a suggestion), keys in\n"
                 "    another letter case, keys given twice;\n"
                 "  - values of another kind than the field's, values that the reading turns\n"
                 "    into another number, and values of a shape that stops the reading;\n"
                 "  - connections to a missing module or to an input the target does not\n"
                 "    have, two connections into one input, ids used twice, ids of the\n"
                 "    modules that the analysis adds;\n"
                 "  - a document without a topology or without modules, a buffer_num that\n"
                 "    is not 0, a dsp_index that is not 0 (the analysis sets it and replaces\n"
                 "    the given value), text after the document, texts that a zero character\n"
                 "    cuts;\n"
                 "  - with --resource: the resource file's own keys and values, and module\n"
                 "    types missing from its catalogue;\n"
                 "  - with --product (needs --resource): the product is checked, and the\n"
                 "    analysis runs in memory: a DSP's CPU load above the budget of " + std::to_string(PrintedCpuBudget()) +
                 ", the\n"
                 "    total load above what the product's DSPs hold, and each loop that the\n"
                 "    analysis will cut, with its path (warnings); each module that the\n"
                 "    analysis leaves out and each error that it reports (errors).\n"
                 "Errors are what the call reports as an error or drops without a word;\n"
                 "warnings are what it accepts but may not be meant.\n"
                 "\n"
                 "Options:\n"
                 "  --resource FILE      DSP resource file: the module catalogue\n"
                 "  --product TYPE       product type code (see 'mervane products')\n"
                 "  --subtype N          product subtype (default 0)\n"
                 "  --json               print the findings as one JSON object (with line and\n"
                 "                       column where the text shows the place)\n"
                 "  --color=WHEN         colour the level words: auto (default: on a terminal\n"
                 "                       unless NO_COLOR is set), always or never\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "Exit status: 0 no error (warnings allowed), 1 errors, 2 usage error.\n";
         },
         ValidateOptionSpecs},
        {"schema", tools::SchemaCommand, "print the JSON Schema of the topology document or the resource file",
         [] {
             // The words topology and resource choose which schema to print; they are not paths,
             // and the status list accordingly names only success and usage error. The text takes
             // care to say that the schema is stricter than the reader, so that a user whose
             // document fails the schema does not conclude that it cannot be compiled, and it
             // points to validate for the single places. The quotes around $schema are escaped
             // because they belong to the printed text.
             return std::string(
                 "Usage: mervane schema topology|resource\n"
                 "\n"
                 "Prints the JSON Schema (draft 2020-12) of the topology document or of the\n"
                 "DSP resource file: the canonical form that the tools write, with every key\n"
                 "as the tools spell it, the kind of each value, lists as an array or null,\n"
                 "and no other keys (a \"$schema\" key is allowed at the top level). No key is\n"
                 "required: a missing key reads as its default. The reader also accepts\n"
                 "what the schema refuses (another key case, another kind, an unknown key);\n"
                 "'mervane validate' names each such place.\n"
                 "\n"
                 "Options:\n"
                 "  -h, --help           show this help\n"
                 "\n"
                 "Exit status: 0 success, 2 usage error.\n");
         },
         SchemaOptionSpecs},
        {"products", RunProducts, "list the product types with their analyser and settings",
         [] {
             // The words 'any' and 'other' are explained because they stand in the subtype column
             // where a number is expected, and they differ: 'any' says that the subtype has no
             // effect, 'other' covers the subtypes that no sibling row lists. The JSON form
             // expresses the second case with the "others" key, so a program reading it has to
             // look at that key as well as at the list of numbers.
             return std::string(
                 "Usage: mervane products [--json]\n"
                 "\n"
                 "Lists every supported product type with the analyser it gets and the\n"
                 "settings handed to it. A subtype column of 'any' means the subtype\n"
                 "changes nothing; 'other' stands for every subtype not listed in another\n"
                 "row of the same type. Every type not listed is unsupported.\n"
                 "\n"
                 "Options:\n"
                 "  --json      print one JSON object a line: \"subtypes\" a list of numbers,\n"
                 "              \"others\": true on the row that takes every subtype not\n"
                 "              listed\n"
                 "  -h, --help  show this help\n");
         },
         ProductsOptionSpecs},
        {"completion", RunCompletion, "print the shell completion script for bash, zsh or fish",
         [] {
             // The sample line uses process substitution, which bash and zsh have and fish does
             // not, so it cannot be turned into a fish example by changing the shell's name alone.
             // It also relies on the script being printed to standard output. As the text ties the
             // script to the command table, a command or option that is missing from a row or its
             // specs would be missing from completion too.
             return std::string(
                 "Usage: mervane completion bash|zsh|fish\n"
                 "\n"
                 "Prints the completion script of the shell, made from the tool's command\n"
                 "table: every command and every option of each. The Debian package installs\n"
                 "all three; to try one in the running shell:\n"
                 "\n"
                 "  source <(mervane completion bash)\n"
                 "\n"
                 "Options:\n"
                 "  -h, --help  show this help\n"
                 "\n"
                 "Exit status: 0 success, 2 usage error.\n");
         },
         CompletionOptionSpecs},
        // help answers its own --help: the tool's help.
        {"help", RunHelp, "show this help, or the help of COMMAND", nullptr, nullptr},
    };
    // Callers get a reference to the one table, not a copy. It is const and lives until the
    // program ends, so its rows never move, and a pointer to a row stays good for as long as the
    // tool runs.
    return commands;
}

// Returns a pointer to the row in the table, which the caller must not delete, or null when no row
// has the name. RunCli and RunHelp both turn null into the usage error "unknown command", so the
// check belongs to the caller. The search is linear, which is enough for a table this small that
// is searched once or twice in a run.
const Command* FindCommand(const std::string& name) {
    // The loop variable has to stay a reference: with a copy, the address returned would point to
    // an object that is gone once the loop ends. The comparison is between texts, exact and
    // case-sensitive, so "Compile" and the shortened "comp" do not find compile.
    for (const Command& command : CommandTable())
        if (name == command.name) return &command;
    // An empty name ends here as well, since no row has one. That matters for RunCli, which lets
    // an empty first argument through its test for a leading dash and relies on this null to
    // refuse it.
    return nullptr;
}

}  // namespace cli
