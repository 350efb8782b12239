// The template builder: writes a FormTemplate one control per line, counting rows and columns for
// the caller. Each control takes the next cell of the current row; Row() starts a new one; a group
// box is built by a nested builder whose controls sit in the box's own grid. A label placed right
// before an edit or a list names it (its buddy), so Field() puts the two side by side.
//
//     FormBuilder b("DIALOG_EXAMPLE", "Example");
//     b.Field("&Host:", kHost).Row();
//     b.Group(kOptions, "Options", [](FormBuilder& g) {
//         g.Check(kUseTls, "Use &TLS");
//     }).Row();
//     b.DefaultButton(IDOK, "OK").Button(IDCANCEL, "Cancel");
//     FormTemplate t = b.Build();
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace platform {

// What a control may say beyond its id, kind and text; every field has the template's default.
struct Cell {
    int span = 1;     // columns taken
    int rowSpan = 1;  // rows taken
    int width = 0;    // least width in average characters
    int height = 0;   // lists, multi-line texts: visible lines
    int limit = 0;    // edits: most characters
    bool readOnly = false;
    bool multiSelect = false;
    bool sorted = false;
    int group = 0;  // radio buttons of one group exclude each other
    std::vector<int> tabStops{};
};

class FormBuilder {
  public:
    FormBuilder(std::string name, std::string caption = {});

    // Any control in the next cell.
    FormBuilder& Add(ControlKind kind, int id, std::string text = {}, Cell cell = {});

    FormBuilder& Label(std::string text, Cell cell = {}) {
        return Add(ControlKind::Label, 0, std::move(text), std::move(cell));
    }
    // A label that the handler changes (a status line).
    FormBuilder& Label(int id, std::string text, Cell cell = {}) {
        return Add(ControlKind::Label, id, std::move(text), std::move(cell));
    }
    FormBuilder& Edit(int id, Cell cell = {}) {
        return Add(ControlKind::Edit, id, {}, std::move(cell));
    }
    FormBuilder& Check(int id, std::string text, Cell cell = {}) {
        return Add(ControlKind::CheckBox, id, std::move(text), std::move(cell));
    }
    FormBuilder& Radio(int id, std::string text, int group, Cell cell = {}) {
        cell.group = group;
        return Add(ControlKind::Radio, id, std::move(text), std::move(cell));
    }
    FormBuilder& Button(int id, std::string text, Cell cell = {}) {
        return Add(ControlKind::Button, id, std::move(text), std::move(cell));
    }
    FormBuilder& DefaultButton(int id, std::string text, Cell cell = {}) {
        return Add(ControlKind::DefaultButton, id, std::move(text), std::move(cell));
    }

    // A label and, in the next cell, the control it names (Edit by default).
    FormBuilder& Field(std::string label, int id, ControlKind kind = ControlKind::Edit,
                       Cell cell = {});

    // A group box in the next cell; `fill` adds its controls to the box's own grid.
    FormBuilder& Group(int id, std::string title, const std::function<void(FormBuilder&)>& fill,
                       Cell cell = {});

    // Leaves `columns` cells of the current row empty.
    FormBuilder& Skip(int columns = 1);
    // Starts the next row. A control spanning rows keeps its cells below: Skip() over them.
    FormBuilder& Row();

    FormTemplate Build() const;

  private:
    FormBuilder(std::vector<ControlTemplate>* controls, int parent);
    std::vector<ControlTemplate>& Controls() { return shared_ ? *shared_ : own_.controls; }

    FormTemplate own_{};
    std::vector<ControlTemplate>* shared_ = nullptr;  // a group's builder adds to its form's list
    int parent_ = 0;
    int row_ = 0;
    int column_ = 0;
};

}  // namespace platform
