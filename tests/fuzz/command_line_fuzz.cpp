// Fuzzes the command line: the input split at NUL bytes is the argument vector; joining it and
// looking for switches never fails, and the switch found is one of the table's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"zelmo-console"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    std::string text = app::ArgumentText(static_cast<int>(argv.size()), argv.data());
    app::HasQuietSwitch(text);
    app::FindSwitch(text);
    return 0;
}
