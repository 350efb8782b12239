// The desktop's own programs; see desktop.h.
#include "platform/desktop.h"

#include <cstdlib>

#include "platform/spawn.h"

namespace platform {
namespace {

// Returns true as soon as the child is spawned; whether the program itself then succeeds is never
// seen, since the child goes to ReapChildLater instead of being waited for.
bool Start(const std::vector<std::string>& argv) {
    SpawnOptions options;
    options.searchPath = true;
    options.newSession = true;  // the viewer outlives nothing of ours and gets no signal of ours
    pid_t pid = SpawnChild(argv, options);
    if (pid < 0) {
        return false;
    }
    ReapChildLater(pid);
    return true;
}

}  // namespace

bool OpenWithAssociatedProgram(const std::string& path) {
    return Start({"xdg-open", path});
}

// A quote toggles grouping wherever it stands, so ab"c d" is the one word abc d, and an unclosed
// quote keeps the rest of the text, blanks included, in the last word.
std::vector<std::string> SplitCommandWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is an empty word of its own
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                // The moved-from word is cleared so that the next word starts empty.
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> TextEditorCommand() {
    const char* editor = std::getenv("ZELMOSMS_EDITOR");
    std::vector<std::string> words = SplitCommandWords(editor ? editor : "");
    // A setting such as "" yields one empty word, which cannot name a program, so it falls back
    // too.
    if (words.empty() || words[0].empty()) {
        return {"xdg-open"};
    }
    return words;
}

bool TextEditorIsAssociatedProgram() {
    std::vector<std::string> words = TextEditorCommand();
    // TextEditorCommand never returns an empty vector, so words[0] exists; /usr/bin/xdg-open
    // counts by its last component, while xdg-open with extra words does not.
    const std::string& program = words[0];
    std::size_t slash = program.rfind('/');
    return words.size() == 1 &&
           (slash == std::string::npos ? program : program.substr(slash + 1)) == "xdg-open";
}

bool OpenInTextEditor(const std::string& path) {
    std::vector<std::string> argv = TextEditorCommand();
    argv.push_back(path);
    return Start(argv);
}

}  // namespace platform
