// The scenario interpreter: each line is one preparation, action or expectation, carried out on
// the UI harness; the first failure stops the scenario and names its line.
#include "tests/scenarios/scenario.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "tests/scenarios/surroundings.h"

namespace scenario {
namespace {

namespace fs = std::filesystem;

int g_helpOpened = 0;

// Text for a message, with line breaks, TABs and other control bytes written as escapes.
std::string Shown(const std::string& text) {
    // Builds the quoted form byte by byte: line breaks and TAB get their letter escapes, other
    // control bytes and DEL get a two-digit hex escape, and everything else, bytes at or above
    // 0x80 included, is copied unchanged; for example a, TAB, b, byte 0x01 comes out as "a\tb\x01"
    // with the surrounding quotes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            // The high nibble comes from shifting right by four and the low nibble from masking,
            // so byte 0x1b becomes \x1b and DEL becomes \x7f.
            out += std::string("\\x") + kHex[(c >> 4) & 0xf] + kHex[c & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A whole decimal number, optionally negative; false for anything else.
bool Number(const std::string& word, long* value) {
    // An empty word is turned away here because strtol would leave `end` on the terminating NUL
    // and the check below would then accept "" as 0.
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first so that only an ERANGE from this call counts; a word beyond the range
    // of long fails. strtol also accepts a leading sign and leading whitespace, so "+5" and " 5"
    // (possible in a quoted word) both give 5.
    errno = 0;
    *value = std::strtol(word.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// `pattern` with each "%d" replaced by `n` and "%%" by "%".
std::string Numbered(const std::string& pattern, long n) {
    // Example: "key%d" with 7 gives "key7" and "50%%" gives "50%"; a lone trailing "%" or a "%"
    // before any other letter is copied as it is.
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 'd' || pattern[i + 1] == '%')) {
            out += pattern[i + 1] == 'd' ? std::to_string(n) : "%";
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
// Counts each opening of the manual; Run installs this as the help opener and resets the count,
// "expect help" needs it to be nonzero and then clears it, and "expect no help" needs it to be
// zero.
void RecordHelp() {
    ++g_helpOpened;
}

// One kept scenario line; `number` is the 1-based line in the whole text, counting blank and
// comment lines, so failures point at the line the author sees.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// Holds the parsed lines and the first failure, and drives the UI harness `h_`; Parse must run
// before RunAll, and outcome reports the result afterwards.
class Runner {
  public:
    Runner(const Setup& setup, Environment& env, Surroundings& around)
        : setup_(setup), env_(env), around_(around) {
        // Anything the harness finds wrong goes through Fail, so it is charged to whatever line
        // `line_` names at that moment.
        h_.OnFailure([this](const std::string& m) { Fail(m); });
        variables_["ROOT"] = env_.root;
    }

    // Numbers every physical line, strips a trailing CR so CRLF text tokenizes like LF text, and
    // keeps only lines that still have words after tokenizing.
    bool Parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        int number = 0;
        while (std::getline(in, raw)) {
            ++number;
            if (!raw.empty() && raw.back() == '\r') {
                raw.pop_back();
            }
            Line l;
            l.number = number;
            // A line Tokenize rejects stops parsing at once; `line_` is set first so the failure
            // names this line, and RunAll is then never called.
            if (!Tokenize(raw, &l.words)) {
                line_ = number;
                Fail("unterminated quote");
                return false;
            }
            // Blank and comment lines are dropped here, so every stored line has at least one
            // word; BlockEnd and RunBlock read words[0] without checking.
            if (!l.words.empty()) {
                lines_.push_back(std::move(l));
            }
        }
        return true;
    }

    void RunAll() {
        // The final Finish is skipped after a failure so that no second complaint is looked for;
        // the sheet is closed and any running program abandoned either way.
        RunBlock(0, lines_.size(), true);
        if (!failed_) {
            h_.Finish();
        }
        h_.CloseSheet();
        Abandon();
    }

    Outcome outcome() const { return {!failed_, failLine_, failMessage_}; }

  private:
    // A program still running beside its sheet is stopped without further questions.
    void Abandon() {
        // The callback is moved out and all three hooks are cleared before it runs, so whatever
        // the callback triggers finds no hooks left, and a second call does nothing.
        auto abandon = std::move(env_.onAbandon);
        env_.onAbandon = nullptr;
        env_.onClose = nullptr;
        env_.onAdvance = nullptr;
        if (abandon) {
            abandon();
        }
    }

    // The program's shutdown once its sheet has closed.
    void AfterClose() {
        // Runs only once a close hook exists and the sheet is no longer open; onAbandon is cleared
        // as well, so the later Abandon in RunAll or "start" does not stop a program that has
        // already shut down.
        if (env_.onClose && !h_.SheetOpen()) {
            auto close = std::move(env_.onClose);
            env_.onClose = nullptr;
            env_.onAbandon = nullptr;
            env_.onAdvance = nullptr;
            close();
        }
    }

    // Only the first failure is kept; later reports, such as those the harness makes while the
    // sheet is being closed after a failure, cannot overwrite the line or message.
    void Fail(const std::string& m) {
        if (!failed_) {
            failed_ = true;
            failLine_ = line_;
            failMessage_ = m;
        }
    }

    // The end of the dialog block opened at `i`.
    size_t BlockEnd(size_t i) {
        // Counts nesting from the opening "dialog" line itself, which lifts depth to 1; for dialog
        // A, dialog B, end, end it returns the index of the second end. Without a match it returns
        // lines_.size(), which RunBlock treats as an error.
        int depth = 0;
        for (size_t j = i; j < lines_.size(); ++j) {
            if (lines_[j].words[0] == "dialog") {
                ++depth;
            } else if (lines_[j].words[0] == "end" && --depth == 0) {
                return j;
            }
        }
        return lines_.size();
    }

    // Runs lines_[begin, end); `top` is true only for the outer level, where each action is
    // followed by AfterClose and Finish; lines inside a dialog block run within the harness's
    // dialog callback instead.
    void RunBlock(size_t begin, size_t end, bool top) {
        for (size_t i = begin; i < end && !failed_; ++i) {
            const Line& l = lines_[i];
            line_ = l.number;
            if (l.words[0] == "dialog") {
                size_t close = BlockEnd(i);
                // The matching end must lie inside the enclosing range, so a nested block cannot
                // close past its parent's end.
                if (close >= end || l.words.size() != 2) {
                    Fail("dialog needs a name and a matching end");
                    return;
                }
                // The block is not run now: it is registered to run when the named dialog appears,
                // usually during the next action, and the outer loop then jumps past its end. The
                // lambda keeps indices into lines_, which nothing changes after Parse.
                h_.ExpectDialog(l.words[1], [this, i, close] {
                    int action = line_;  // what is left of the dialog is the action's fault
                    RunBlock(i + 1, close, false);
                    line_ = action;
                });
                i = close;
                continue;
            }
            bool action = false;
            // Substitution works on a copy at run time, so $PORT and $<PEER>_PORT take the values
            // set by peer lines run earlier, and lines_ keeps the raw words.
            std::vector<std::string> words = l.words;
            for (std::string& word : words) {
                word = Substituted(word);
            }
            Execute(words, &action);
            // After a top-level action, a program whose sheet has closed shuts down first, then
            // Finish checks what was expected of the action; failed_ is checked again because
            // AfterClose can itself fail.
            if (top && action && !failed_) {
                AfterClose();
            }
            if (top && action && !failed_) {
                h_.Finish();  // what was expected of this action and did not happen
            }
        }
    }

    // Label and occurrence: "Label" or "Label" #2.
    struct Target {
        std::string label;
        int occurrence = 1;
    };
    // Example: the words click, "Name", #2 give label Name, occurrence 2 and `next` 3. A bare "#"
    // is too short to count as an occurrence and stays the next word.
    bool TakeTarget(const std::vector<std::string>& w, size_t at, size_t* next, Target* t) {
        if (at >= w.size()) {
            Fail("a control label is missing");
            return false;
        }
        t->label = w[at];
        *next = at + 1;
        if (*next < w.size() && w[*next].size() > 1 && w[*next][0] == '#') {
            t->occurrence = std::atoi(w[*next].c_str() + 1);
            ++*next;
        }
        return true;
    }

    // Plain string joining; the relative part is not checked, so an absolute path or ".." is
    // joined as it stands.
    std::string RootPath(const std::string& relative) const { return env_.root + "/" + relative; }

    // A word with each $NAME of a known variable ($ROOT, $PORT, $<PEER>_PORT) replaced by its
    // value; a "$" before anything else stays as it is.
    std::string Substituted(const std::string& word) const {
        std::string out;
        for (size_t i = 0; i < word.size();) {
            size_t end = i + 1;
            // The name scan runs only at a "$" and takes the longest run of uppercase letters,
            // digits and underscores after it.
            while (word[i] == '$' && end < word.size() &&
                   (std::isupper(static_cast<unsigned char>(word[end])) ||
                    std::isdigit(static_cast<unsigned char>(word[end])) || word[end] == '_')) {
                ++end;
            }
            // The longest known name wins: "$ROOT/x", "$SMTP_PORT".
            bool replaced = false;
            // Tries the scanned name, then ever shorter prefixes of it, down to one character, so
            // "$PORTX" with only PORT known gives the port followed by "X".
            for (size_t stop = end; word[i] == '$' && stop > i + 1 && !replaced; --stop) {
                auto it = variables_.find(word.substr(i + 1, stop - i - 1));
                if (it != variables_.end()) {
                    out += it->second;
                    i = stop;
                    replaced = true;
                }
            }
            if (!replaced) {
                out += word[i++];
            }
        }
        return out;
    }

    // The library folder of the next start, as the settings choose it.
    bool PrepareLibraries() {
        auto set = env_.settings.find("libraries");
        if (set == env_.settings.end() && absentLibraries_.empty()) {
            auto dir = env_.settings.find("programdir");
            env_.libraryDirectory =
                RootPath(dir == env_.settings.end() ? "Program" : dir->second) + "/";
            return true;
        }
        std::string error;
        if (!around_.MakeLibraryDirectory(set == env_.settings.end() ? "none" : set->second,
                                          absentLibraries_, &env_.libraryDirectory, &error)) {
            Fail(error);
            return false;
        }
        return true;
    }

    // Grammar: "set env NAME VALUE" and "set library NAME absent|present" take four words, every
    // other key takes three; a wrong count for env or library gives the general usage message.
    void Set(const std::vector<std::string>& w) {
        if (w.size() == 4 && w[1] == "env") {
            around_.SetEnv(w[2], w[3]);
        } else if (w.size() == 4 && w[1] == "library") {
            // An empty stem is taken as an unknown library name.
            std::string stem = LibraryStem(w[2]);
            if (stem.empty()) {
                Fail("no optional library \"" + w[2] + "\"");
            } else if (w[3] == "absent") {
                absentLibraries_.insert(stem);
            } else if (w[3] == "present") {
                absentLibraries_.erase(stem);
            } else {
                Fail("usage: set library NAME absent|present");
            }
        } else if (w.size() != 3 || w[1] == "env" || w[1] == "library") {
            Fail("usage: set KEY VALUE | set env NAME VALUE | set library NAME absent|present");
        } else if (w[1] == "libraries" && w[2] != "real" && w[2] != "test" && w[2] != "none") {
            Fail("usage: set libraries real|test|none");
        } else if (w[1] == "certificate") {
            // The stand-in TLS library's answers: no server certificate, an unsigned one, a
            // signed one.
            if (w[2] != "none" && w[2] != "unsigned" && w[2] != "signed") {
                Fail("usage: set certificate none|unsigned|signed");
                return;
            }
            // The certificate choice goes into the environment for the TLS library as well as into
            // the settings.
            around_.SetEnv("FAKE_TLS_CERTIFICATE", w[2]);
            env_.settings[w[1]] = w[2];
        } else {
            // Any other key is stored without checks; PrepareLibraries reads "libraries" and
            // "programdir" from here at the next start.
            env_.settings[w[1]] = w[2];
        }
    }

    // The live surroundings: gateway, holds, modems, peers, file ages, INI ranges.
    void Surround(const std::vector<std::string>& w, bool* action) {
        // Only gateway lines count as actions here; hold, release, modem, peer, age and ini-range
        // are preparations, so RunBlock does not follow them with AfterClose or Finish.
        const std::string& c = w[0];
        std::string error;
        if (c == "gateway") {
            *action = true;
            if (w.size() == 3 && w[1] == "start") {
                // A relative scenario file is taken from the data root; an absolute or empty path
                // is passed on unchanged.
                std::string file = w[2].empty() || w[2][0] == '/' ? w[2] : RootPath(w[2]);
                if (!around_.StartGateway(file, &error)) {
                    Fail(error);
                    return;
                }
                // From here on the windows and the gateway share real time.
                h_.FollowRealTime();
            } else if (w.size() == 2 && w[1] == "stop") {
                if (!around_.StopGateway(&error)) {
                    Fail(error);
                }
            } else {
                Fail("usage: gateway start SCENARIO-FILE | gateway stop");
            }
        } else if (c == "hold") {
            // The optional third word must be exactly "shared"; any other three-word form is a
            // usage error.
            bool shared = w.size() == 3 && w[2] == "shared";
            if (w.size() != 2 && !shared) {
                Fail("usage: hold PATH [shared]");
            } else if (!around_.Hold(w[1], shared, &error)) {
                Fail(error);
            }
        } else if (c == "release") {
            if (Need(w, 2, "release PATH") && !around_.Release(w[1], &error)) {
                Fail(error);
            }
        } else if (c == "modem") {
            if (w.size() < 2) {
                Fail("usage: modem COMn [PROFILE-ITEM ...]");
            } else if (!around_.StartModem(w[1], {w.begin() + 2, w.end()}, &error)) {
                Fail(error);
            }
        } else if (c == "peer") {
            int port = 0;
            if (w.size() < 3) {
                Fail("usage: peer smpp|ucp|cimd|smtp|http|https|proxy NAME [OPTION ...]");
            } else if (!around_.StartPeer(w[1], w[2], {w.begin() + 3, w.end()}, &port, &error)) {
                Fail(error);
            } else {
                // Example: "peer smtp mail" on port 2525 sets both $PORT and $MAIL_PORT to 2525,
                // and $PORT is overwritten by the next peer. Only names of letters, digits and
                // underscores give a variable that Substituted can reach, since any other
                // character ends its name scan.
                std::string upper = w[2];
                for (char& ch : upper) {
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                }
                variables_["PORT"] = std::to_string(port);
                variables_[upper + "_PORT"] = std::to_string(port);
                // A peer in another process cannot be hurried: a wait on it that skipped ahead
                // in virtual time would give up before a busy machine let the peer answer.
                h_.FollowRealTime();
            }
        } else if (c == "age") {
            long minutes = 0;
            if (!Need(w, 3, "age PATH MINUTES")) {
                return;
            }
            // Minutes must be a whole number and not negative; "-5" and "5m" are both rejected.
            if (!Number(w[2], &minutes) || minutes < 0) {
                Fail("age: \"" + w[2] + "\" is no number of minutes");
            } else if (!around_.Age(w[1], minutes, &error)) {
                Fail(error);
            }
        } else if (c == "ini-range") {
            long from = 0, to = 0;
            if (!Need(w, 7, "ini-range PATH SECTION KEYPATTERN FROM TO VALUEPATTERN")) {
                return;
            }
            // The limit allows at most 100000 keys; 1 to 100000 passes because the difference is
            // 99999. Example: PATTERN key%d, 1, 3, VALUE v%d writes key1=v1, key2=v2 and key3=v3
            // in one IniApply.
            if (!Number(w[4], &from) || !Number(w[5], &to) || from > to || to - from >= 100000) {
                Fail("ini-range: FROM and TO are numbers, FROM <= TO, at most 100000 keys");
                return;
            }
            platform::IniBatch batch;
            for (long n = from; n <= to; ++n) {
                batch.Set(w[2], Numbered(w[3], n), Numbered(w[6], n));
            }
            fs::path p = RootPath(w[1]);
            std::error_code ec;
            // A failure to create the folders is not reported here; it shows up as IniApply
            // failing.
            fs::create_directories(p.parent_path(), ec);
            if (!platform::IniApply(p, batch)) {
                Fail("cannot write " + w[1]);
            }
        }
    }

    // Demands exactly `n` words, the command word included; a mismatch fails with the usage text
    // and returns false.
    bool Need(const std::vector<std::string>& w, size_t n, const char* usage) {
        if (w.size() != n) {
            Fail(std::string("usage: ") + usage);
            return false;
        }
        return true;
    }

    // Dispatches on the first word; `action` is set for lines that act on the program or its
    // windows, which RunBlock follows at top level with AfterClose and Finish.
    void Execute(const std::vector<std::string>& w, bool* action) {
        const std::string& c = w[0];
        if (c == "file") {
            if (Need(w, 3, "file PATH CONTENT")) {
                fs::path p = RootPath(w[1]);
                std::error_code ec;
                fs::create_directories(p.parent_path(), ec);
                // Binary mode writes the content byte for byte, so an escaped \n stays one byte.
                std::ofstream(p, std::ios::binary) << w[2];
            }
        } else if (c == "ini") {
            if (Need(w, 5, "ini PATH SECTION KEY VALUE")) {
                fs::path p = RootPath(w[1]);
                std::error_code ec;
                fs::create_directories(p.parent_path(), ec);
                if (!platform::IniWrite(p, w[2], w[3], w[4])) {
                    Fail("cannot write " + w[1]);
                }
            }
        } else if (c == "delete") {
            if (Need(w, 2, "delete PATH")) {
                std::error_code ec;
                // remove_all handles files and whole folders; a missing path is no failure.
                fs::remove_all(RootPath(w[1]), ec);
            }
        } else if (c == "gateway" || c == "hold" || c == "release" || c == "modem" || c == "peer" ||
                   c == "age" || c == "ini-range") {
            Surround(w, action);
        } else if (c == "start") {
            *action = true;
            // The sheet name is looked up first; every word after it becomes the program's
            // arguments.
            auto it = w.size() >= 2 ? setup_.sheets.find(w[1]) : setup_.sheets.end();
            if (it == setup_.sheets.end()) {
                Fail("no sheet named \"" + (w.size() > 1 ? w[1] : "") + "\"");
                return;
            }
            // The old sheet is closed and its program abandoned before any state is reset, so no
            // callbacks of the previous program run against the new environment.
            h_.CloseSheet();
            Abandon();
            // Nothing of the last program survives into this one.
            platform::ConfigurationChanged = false;
            if (!PrepareLibraries()) {
                return;
            }
            if (setup_.resetProgram) {
                setup_.resetProgram(env_);
            }
            env_.arguments.assign(w.begin() + 2, w.end());
            env_.events.clear();
            env_.actions.clear();
            env_.exitStatus.reset();
            // The factory may return no sheet, in which case nothing is opened and the program
            // runs without one.
            if (std::optional<platform::PropertySheet> sheet = it->second(env_)) {
                h_.OpenSheet(*sheet);
            }
        } else if (c == "set") {
            Set(w);
        } else if (c == "do") {
            *action = true;
            // With the wrong word count Need has already failed, so the "no action" message that
            // follows is not kept, since only the first failure counts.
            auto it = Need(w, 2, "do ACTION") ? env_.actions.find(w[1]) : env_.actions.end();
            if (it == env_.actions.end()) {
                Fail("no action \"" + (w.size() > 1 ? w[1] : "") + "\"");
                return;
            }
            it->second();
        } else if (c == "tab") {
            *action = true;
            if (Need(w, 2, "tab TITLE")) {
                h_.SelectTab(w[1]);
            }
        } else if (c == "apply" || c == "ok" || c == "cancel" || c == "help") {
            *action = true;
            // `at` cannot throw here because `c` is one of the four keys.
            static const std::map<std::string, std::string> kButtons = {
                {"apply", "Apply"}, {"ok", "OK"}, {"cancel", "Cancel"}, {"help", "Help"}};
            h_.PressSheetButton(kButtons.at(c));
        } else if (c == "advance") {
            *action = true;
            if (Need(w, 2, "advance MILLISECONDS")) {
                // A word that is not a number advances by 0 ms; onAdvance gets the same amount, so
                // the program's own clock moves with the harness.
                uint64_t ms = std::strtoull(w[1].c_str(), nullptr, 10);
                h_.Advance(ms);
                if (env_.onAdvance) {
                    env_.onAdvance(ms);
                }
            }
        } else if (c == "type" || c == "choose" || c == "doubleclick" || c == "key") {
            *action = true;
            Target t;
            size_t next;
            // When TakeTarget failed, its message is kept; otherwise a missing or extra value word
            // gives this usage. Exactly one value must follow the label and optional #N.
            if (!TakeTarget(w, 1, &next, &t) || next + 1 != w.size()) {
                if (!failed_) {
                    Fail("usage: " + c + " LABEL [#N] VALUE");
                }
                return;
            }
            const std::string& v = w[next];
            if (c == "type") {
                h_.Type(t.label, v, t.occurrence);
            } else if (c == "choose") {
                h_.Choose(t.label, v, t.occurrence);
            } else if (c == "doubleclick") {
                h_.DoubleClick(t.label, v, t.occurrence);
            } else {
                h_.PressKey(t.label, v, t.occurrence);
            }
        } else if (c == "select") {
            *action = true;
            Target t;
            size_t next;
            if (TakeTarget(w, 1, &next, &t)) {
                // All words after the target are the items to select, possibly none.
                h_.Select(t.label, {w.begin() + static_cast<long>(next), w.end()}, t.occurrence);
            }
        } else if (c == "clickcolumn") {
            *action = true;
            Target t;
            size_t next;
            if (!TakeTarget(w, 1, &next, &t) || next + 1 != w.size()) {
                if (!failed_) {
                    Fail("usage: clickcolumn LABEL [#N] N|TITLE");
                }
                return;
            }
            long n = 0;
            // A number counts columns from 1 and becomes a 0-based index, so "3" clicks column 2;
            // any other word is looked up as a column title, and that lookup may fail through the
            // harness, hence the check below.
            int column = Number(w[next], &n) ? static_cast<int>(n) - 1
                                             : h_.ColumnNamed(t.label, w[next], t.occurrence);
            if (!failed_) {
                h_.ClickColumn(t.label, column, t.occurrence);
            }
        } else if (c == "tick" || c == "untick" || c == "click") {
            *action = true;
            Target t;
            size_t next;
            // These commands take no value: nothing may follow the label and optional #N.
            if (!TakeTarget(w, 1, &next, &t) || next != w.size()) {
                if (!failed_) {
                    Fail("usage: " + c + " LABEL [#N]");
                }
                return;
            }
            if (c == "click") {
                h_.Click(t.label, t.occurrence);
            } else {
                h_.Tick(t.label, c == "tick", t.occurrence);
            }
        } else if (c == "screenshot") {
            if (Need(w, 2, "screenshot FILE.png")) {
                // Screenshots go to the setup's output folder, not the data root, so they are not
                // removed with it.
                h_.Screenshot(setup_.outDir + "/" + w[1]);
            }
        } else if (c == "expect") {
            Expect(w);
        } else {
            Fail("unknown command \"" + c + "\"");
        }
    }

    // Checks one fact about the windows, the files, the peers or the program; a mismatch calls
    // Fail, and nothing is thrown or returned.
    void Expect(const std::vector<std::string>& w) {
        if (w.size() < 2) {
            Fail("expect what?");
            return;
        }
        const std::string& what = w[1];
        if (what == "box") {
            platform::MbIcon icon;
            platform::MbButtons buttons;
            int answer;
            // Six words, or seven with a caption; without one the box is expected to carry
            // platform::kCaption.
            if (w.size() != 6 && w.size() != 7) {
                Fail("usage: expect box ICON BUTTONS TEXT ANSWER [CAPTION]");
                return;
            }
            if (!platform::ParseIcon(w[2], &icon) || !platform::ParseButtons(w[3], &buttons) ||
                !platform::ParseAnswer(w[5], &answer)) {
                Fail("unknown icon, buttons or answer");
                return;
            }
            h_.ExpectBox(w[4], icon, buttons, answer, w.size() == 7 ? w[6] : platform::kCaption);
        } else if (what == "details") {
            if (Need(w, 3, "expect details TEXT")) {
                h_.ExpectDetails(w[2]);
            }
        } else if (what == "filedialog") {
            if (Need(w, 3, "expect filedialog PATH")) {
                // An empty expected path stays empty; any other path is taken from the data root.
                h_.ExpectFileDialog(w[2].empty() ? w[2] : RootPath(w[2]));
            }
        } else if (what == "checked" || what == "unchecked" || what == "enabled" ||
                   what == "disabled" || what == "visible" || what == "hidden") {
            Target t;
            size_t next;
            if (!TakeTarget(w, 2, &next, &t)) {
                return;
            }
            // A control that does not exist is not compared at all; the Text call lets the harness
            // report the missing control itself.
            if (!h_.Exists(t.label, t.occurrence)) {
                h_.Text(t.label, t.occurrence);  // reports the missing control
                return;
            }
            bool state =
                what == "checked" || what == "unchecked"  ? h_.Checked(t.label, t.occurrence)
                : what == "enabled" || what == "disabled" ? h_.Enabled(t.label, t.occurrence)
                                                          : h_.Visible(t.label, t.occurrence);
            // checked, enabled and visible want true; their opposites want false.
            bool wanted = what == "checked" || what == "enabled" || what == "visible";
            if (state != wanted) {
                Fail("\"" + t.label + "\" is not " + what);
            }
        } else if (what == "text") {
            Target t;
            size_t next;
            // Exactly one value word must follow the target; the comparison is exact, with no
            // trimming.
            if (TakeTarget(w, 2, &next, &t) && next + 1 == w.size()) {
                std::string actual = h_.Text(t.label, t.occurrence);
                if (!failed_ && actual != w[next]) {
                    Fail("\"" + t.label + "\" reads \"" + actual + "\", not \"" + w[next] + "\"");
                }
            } else if (!failed_) {
                Fail("usage: expect text LABEL [#N] VALUE");
            }
        } else if (what == "items") {
            Target t;
            size_t next;
            if (!TakeTarget(w, 2, &next, &t)) {
                return;
            }
            // The remaining words are the entire expected list, in order; equality is exact, so a
            // missing, extra or reordered item fails.
            std::vector<std::string> want(w.begin() + static_cast<long>(next), w.end());
            std::vector<std::string> got = h_.Items(t.label, t.occurrence);
            if (!failed_ && got != want) {
                std::string list;
                for (const std::string& s : got) {
                    list += " \"" + s + "\"";
                }
                Fail("\"" + t.label + "\" holds" + (list.empty() ? " nothing" : list));
            }
        } else if (what == "selected") {
            Target t;
            size_t next;
            if (!TakeTarget(w, 2, &next, &t)) {
                return;
            }
            std::vector<std::string> want(w.begin() + static_cast<long>(next), w.end());
            std::vector<std::string> got = h_.SelectedItems(t.label, t.occurrence);
            if (!failed_ && got != want) {
                std::string list;
                for (const std::string& item : got) {
                    list += " \"" + item + "\"";
                }
                Fail("\"" + t.label + "\" has" + (list.empty() ? " nothing" : list) + " selected");
            }
        } else if (what == "focus") {
            Target t;
            size_t next;
            if (TakeTarget(w, 2, &next, &t) && next == w.size() &&
                !h_.HasFocus(t.label, t.occurrence) && !failed_) {
                std::string focused = h_.FocusName();
                Fail("the focus is " +
                     (focused.empty() ? std::string("nowhere") : "on \"" + focused + "\"") +
                     ", not on \"" + t.label + "\"");
            }
        } else if (what == "gateway") {
            std::string why;
            if (!Need(w, 3, "expect gateway running|stopped")) {
                return;
            }
            if (w[2] != "running" && w[2] != "stopped") {
                Fail("usage: expect gateway running|stopped");
            } else if (w[2] == "running" ? !around_.GatewayRunning(&why)
                                         : !around_.GatewayStopped(&why)) {
                Fail("the gateway is not " + w[2] + ": " + why);
            }
        } else if (what == "peer") {
            std::string record, error;
            if (!Need(w, 4, "expect peer NAME TEXT")) {
                return;
            }
            if (!around_.PeerRecord(w[2], &record, &error)) {
                Fail(error);
            } else if (record.find(w[3]) == std::string::npos) {
                Fail("peer " + w[2] + " recorded no " + Shown(w[3]) + " in " + Shown(record));
            }
        } else if (what == "modem") {
            if (!Need(w, 4, "expect modem COMn COMMAND")) {
                return;
            }
            auto commands = around_.ModemCommands(w[2]);
            if (!commands) {
                Fail("no modem on " + w[2]);
            } else if (std::find(commands->begin(), commands->end(), w[3]) == commands->end()) {
                std::string list;
                for (const std::string& item : *commands) {
                    list += " \"" + item + "\"";
                }
                Fail("the modem on " + w[2] + " received no \"" + w[3] + "\" (it received" +
                     (list.empty() ? " nothing" : list) + ")");
            }
        } else if (what == "tab") {
            if (Need(w, 3, "expect tab TITLE") && h_.CurrentTab() != w[2]) {
                Fail("the tab on top is \"" + h_.CurrentTab() + "\"");
            }
        } else if (what == "button") {
            if (!Need(w, 4, "expect button NAME enabled|disabled|visible|hidden")) {
                return;
            }
            bool state = w[3] == "enabled" || w[3] == "disabled" ? h_.SheetButtonEnabled(w[2])
                                                                 : h_.SheetButtonVisible(w[2]);
            if (state != (w[3] == "enabled" || w[3] == "visible")) {
                Fail("sheet button \"" + w[2] + "\" is not " + w[3]);
            }
        } else if (what == "open") {
            if (!h_.SheetOpen()) {
                Fail("the sheet is closed");
            }
        } else if (what == "closed") {
            if (!Need(w, 3, "expect closed ok|cancel")) {
                return;
            }
            // Any word other than "ok" expects IDCANCEL.
            int want = w[2] == "ok" ? platform::IDOK : platform::IDCANCEL;
            if (h_.SheetOpen() || h_.SheetResult() != want) {
                Fail(h_.SheetOpen() ? "the sheet is still open" : "the sheet closed otherwise");
            }
        } else if (what == "ini") {
            if (!Need(w, 6, "expect ini PATH SECTION KEY VALUE")) {
                return;
            }
            // A missing key and a different value both fail; the message tells them apart.
            auto v = platform::IniRead(RootPath(w[2]), w[3], w[4]);
            if (!v || *v != w[5]) {
                Fail("[" + w[3] + "] " + w[4] + " in " + w[2] + " is " +
                     (v ? "\"" + *v + "\"" : std::string("missing")));
            }
        } else if (what == "no") {
            ExpectNo(w);
        } else if (what == "file") {
            if (w.size() != 3 && w.size() != 4) {
                Fail("usage: expect file PATH [CONTENT]");
                return;
            }
            // A file that cannot be opened leaves `in` failed; an existing empty file passes and
            // compares as "".
            std::ifstream in(RootPath(w[2]), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            if (!in) {
                Fail("no file " + w[2]);
            } else if (w.size() == 4 && s.str() != w[3]) {
                Fail(w[2] + " holds " + Shown(s.str()));
            }
        } else if (what == "opened") {
            if (Need(w, 3, "expect opened PATH")) {
                // A URL ("http://...") is opened as it is; anything else is a path in the root.
                const std::string opened =
                    w[2].find("://") != std::string::npos ? w[2] : RootPath(w[2]);
                // A match is removed, so each opening has to be expected once per time it
                // happened, and "expect no opened" sees only those not yet expected.
                auto it = std::find(env_.opened.begin(), env_.opened.end(), opened);
                if (it == env_.opened.end()) {
                    Fail(w[2] + " was not opened");
                } else {
                    env_.opened.erase(it);
                }
            }
        } else if (what == "exit") {
            if (!Need(w, 3, "expect exit STATUS")) {
                return;
            }
            if (!env_.exitStatus) {
                Fail("the program has not ended");
            } else if (std::to_string(*env_.exitStatus) != w[2]) {
                Fail("the program ended with status " + std::to_string(*env_.exitStatus));
            }
        } else if (what == "event") {
            if (Need(w, 3, "expect event TEXT")) {
                // Like "opened", a matched event is consumed, so two identical events need two
                // expectations.
                auto it = std::find(env_.events.begin(), env_.events.end(), w[2]);
                if (it == env_.events.end()) {
                    Fail("no event \"" + w[2] + "\"");
                } else {
                    env_.events.erase(it);
                }
            }
        } else if (what == "help") {
            // The count is cleared even on failure, so each "expect help" covers only openings
            // since the last help expectation or the scenario's start.
            if (Need(w, 2, "expect help") && g_helpOpened == 0) {
                Fail("the manual was not opened");
            }
            g_helpOpened = 0;
        } else if (what == "changed" || what == "unchanged") {
            // The flag is cleared at each "start", so this checks only what the current program
            // did.
            if (platform::ConfigurationChanged != (what == "changed")) {
                Fail(std::string("ConfigurationChanged is ") +
                     (platform::ConfigurationChanged ? "set" : "clear"));
            }
        } else if (what == "notice") {
            // Notices are read before the word count is checked; with the wrong count only the
            // usage failure is reported.
            auto n = h_.Notices();
            if (Need(w, 3, "expect notice TEXT") &&
                std::find(n.begin(), n.end(), w[2]) == n.end()) {
                Fail("no notice \"" + w[2] + "\" is shown");
            }
        } else {
            Fail("unknown expectation \"" + what + "\"");
        }
    }

    // Each form needs its exact word count; any other shape, "expect no" alone included, gets the
    // combined usage message.
    void ExpectNo(const std::vector<std::string>& w) {
        const std::string what = w.size() > 2 ? w[2] : "";
        if (what == "ini" && w.size() == 6) {
            if (auto v = platform::IniRead(RootPath(w[3]), w[4], w[5])) {
                Fail("[" + w[4] + "] " + w[5] + " in " + w[3] + " is \"" + *v + "\"");
            }
        } else if (what == "file" && w.size() == 4) {
            std::error_code ec;
            if (fs::exists(RootPath(w[3]), ec)) {
                Fail(w[3] + " exists");
            }
        } else if (what == "opened" && w.size() == 3) {
            // Fails on the first opening not yet consumed by "expect opened".
            if (!env_.opened.empty()) {
                Fail(env_.opened.front() + " was opened");
            }
        } else if (what == "help" && w.size() == 3) {
            if (g_helpOpened != 0) {
                Fail("the manual was opened");
            }
        } else if (what == "event" && w.size() == 4) {
            // Only checks; unlike "expect event", nothing is removed.
            if (std::find(env_.events.begin(), env_.events.end(), w[3]) != env_.events.end()) {
                Fail("event \"" + w[3] + "\" happened");
            }
        } else {
            Fail(
                "usage: expect no ini PATH SECTION KEY | expect no file PATH | expect no opened"
                " | expect no help | expect no event TEXT");
        }
    }

    const Setup& setup_;
    Environment& env_;
    Surroundings& around_;
    std::map<std::string, std::string> variables_;  // $ROOT, $PORT, $<PEER>_PORT
    std::set<std::string> absentLibraries_;         // "set library NAME absent"
    std::vector<Line> lines_;
    // Source line of the step being run, read by Fail; dialog callbacks move it and then restore
    // it.
    int line_ = 0;
    bool failed_ = false;
    // Stays 0 when no line failed, and is what outcome reports with the message.
    int failLine_ = 0;
    std::string failMessage_;
    platform::UiHarness h_;  // last: it reports to the members above until it ends
};

}  // namespace

// Splits on spaces and TABs. A "#" as the first word makes a comment line, while later ones such
// as "#2" are ordinary. Quotes allow empty words and spaces, and after a closing quote a new word
// starts even without a space. Returns false for an unclosed quote or a bad \x escape.
bool Tokenize(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        if (words->empty() && line[i] == '#') {
            return true;  // a comment line
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch == '\\' && i < n) {
                    char e = line[i++];
                    if (e == 'x') {
                        // \xNN: one byte, given by two hexadecimal digits.
                        auto hex = [](char h) {
                            return std::isxdigit(static_cast<unsigned char>(h))
                                       ? (std::isdigit(static_cast<unsigned char>(h))
                                              ? h - '0'
                                              : std::tolower(static_cast<unsigned char>(h)) - 'a' +
                                                    10)
                                       : -1;
                        };
                        if (i + 1 >= n || hex(line[i]) < 0 || hex(line[i + 1]) < 0) {
                            return false;
                        }
                        // Example: \x4a gives 4 * 16 + 10 = 74, the byte 0x4a.
                        word += static_cast<char>(hex(line[i]) * 16 + hex(line[i + 1]));
                        i += 2;
                        continue;
                    }
                    word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                } else {
                    word += ch;
                }
            }
            if (!closed) {
                return false;
            }
        } else {
            // An unquoted word runs to the next space or TAB, so quotes and backslashes inside it
            // are kept literally.
            while (i < n && line[i] != ' ' && line[i] != '\t') {
                word += line[i++];
            }
        }
        words->push_back(word);
    }
    return true;
}

// Gives each scenario a fresh temporary folder, points the root and operator-database variables at
// it, runs the Runner, then restores both variables and removes the folder; the outcome names the
// first failing line and its message.
Outcome Run(const std::string& text, const Setup& setup) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the X characters in place,
    // through base.data().
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelmo-scenario-XXXXXX";
    if (!mkdtemp(base.data())) {
        return {false, 0, "cannot create a data root"};
    }
    // The data root, and beside it what the runner keeps for itself (COM port links, peer records,
    // library sets), out of the pages' sight.
    std::string pattern = base + "/root";
    std::error_code made;
    // A failure to create the folder is not checked here.
    fs::create_directories(pattern, made);
    // A root of its own also scopes the status blocks and the service registry the scenario
    // reaches (platform/installation.h), so a restart never stops another root's gateway.
    const char* oldRoot = std::getenv("ZELMOSMS_ROOT");
    // The old value is copied because setenv may invalidate the pointer getenv returned; a null
    // result is remembered as unset so that it can be unset again rather than set to "".
    std::string saved = oldRoot ? oldRoot : "";
    setenv("ZELMOSMS_ROOT", pattern.c_str(), 1);
    // The operator database is a file of the root too ("set env" may point elsewhere).
    const char* oldOperatorDb = std::getenv("ZELMOSMS_OPERATOR_DB");
    std::string savedOperatorDb = oldOperatorDb ? oldOperatorDb : "";
    setenv("ZELMOSMS_OPERATOR_DB", (pattern + "/serviceproviders.xml").c_str(), 1);
    // Global state from an earlier scenario in the same process is cleared before this one starts.
    platform::ConfigurationChanged = false;
    g_helpOpened = 0;
    platform::SetHelpOpener(RecordHelp);

    Outcome out;
    {
        // Declared first, so it ends last: whatever the scenario left running stops after the
        // windows are gone, on every way out, a failing line included.
        Surroundings around(pattern, base + "/run", BuildPaths());
        Environment env;
        env.root = pattern;
        Runner r(setup, env, around);
        // A parse failure skips running entirely; the outcome still carries the failing line and
        // message.
        if (r.Parse(text)) {
            r.RunAll();
        }
        out = r.outcome();
    }

    // The help opener is removed before the variables are restored, after the block has destroyed
    // the Runner, its harness and Surroundings.
    platform::SetHelpOpener(nullptr);
    if (oldOperatorDb) {
        setenv("ZELMOSMS_OPERATOR_DB", savedOperatorDb.c_str(), 1);
    } else {
        unsetenv("ZELMOSMS_OPERATOR_DB");
    }
    if (oldRoot) {
        setenv("ZELMOSMS_ROOT", saved.c_str(), 1);
    } else {
        unsetenv("ZELMOSMS_ROOT");
    }
    std::error_code ec;
    // Removes the data root and the runner's own folder together; errors are ignored.
    fs::remove_all(base, ec);
    return out;
}

}  // namespace scenario
