// The desktop's own programs: opening a file with the program associated with it (xdg-open) and
// the system text editor, each started with posix_spawn and an argument vector, never a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Opens `path` with the program the desktop associates with it and does not wait for it; the
// child is reaped in the background. False when xdg-open could not be started.
bool OpenWithAssociatedProgram(const std::string& path);

// Splits a command setting into words: blanks and tabs separate words, double quotes group a
// word that holds blanks ("\"/opt/My Editor/ed\" -n" is two words). No other quoting.
std::vector<std::string> SplitCommandWords(std::string_view text);

// The system text editor's command words: $ZELMOSMS_EDITOR split into words ("kate -n"), else
// {"xdg-open"} (a terminal editor from $VISUAL would fail without a terminal).
std::vector<std::string> TextEditorCommand();

// True when the text editor is xdg-open itself (no $ZELMOSMS_EDITOR, or one naming xdg-open), so
// that opening a file "in the editor" and "with its associated program" are the same thing.
bool TextEditorIsAssociatedProgram();

// Starts the text editor on `path` (one more argument after the command's words), not waited for;
// the child is reaped in the background. False when it could not be started.
bool OpenInTextEditor(const std::string& path);

}  // namespace platform
