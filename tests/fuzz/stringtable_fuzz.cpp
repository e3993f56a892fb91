// String tables (spreadsheet XML and "ZXML") read through the file layer,
// then looked up and expanded.

#include "engine/platform/stringtable.h"
#include "tests/fuzz/fuzzinput.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("strings.xml", data, size);
    ZB50::TStringTable table;
    table.SetQuiet(true);
    if (table.Load(file.GetName())) {
        // Expand a few labels the seeds use and whatever the flash scan finds.
        std::vector<ZB50::TString> labels{"HELLO", "NESTED", "ARGS", "FLASH_1"};
        table.CollectFlashStrings(labels);
        for (const auto& label : labels)
            table.GetString(label, "a", "b", "c", "d", "e");
    }
    return 0;
}
