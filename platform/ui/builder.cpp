// The template builder; see builder.h.
#include "platform/ui/builder.h"

namespace platform {

// A top-level builder: with shared_ null, its controls collect in own_.controls, starting at row
// 0, column 0.
FormBuilder::FormBuilder(std::string name, std::string caption) {
    own_.name = std::move(name);
    own_.caption = std::move(caption);
}

// A group box's builder appends to its form's list and marks each control with the box's id as
// parent, in a grid of its own starting at row 0, column 0.
FormBuilder::FormBuilder(std::vector<ControlTemplate>* controls, int parent)
    : shared_(controls), parent_(parent) {}

FormBuilder& FormBuilder::Add(ControlKind kind, int id, std::string text, Cell cell) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.row = row_;
    c.column = column_;
    c.rowSpan = cell.rowSpan;
    c.columnSpan = cell.span;
    c.parent = parent_;
    c.group = cell.group;
    c.multiSelect = cell.multiSelect;
    c.sorted = cell.sorted;
    c.readOnly = cell.readOnly;
    c.limit = cell.limit;
    c.tabStops = std::move(cell.tabStops);
    c.width = cell.width;
    c.height = cell.height;
    Controls().push_back(std::move(c));
    // Only the column advances: a span of 2 at column 1 puts the next control at column 3, and
    // rowSpan leaves row_ alone.
    column_ += cell.span;
    return *this;
}

FormBuilder& FormBuilder::Field(std::string label, int id, ControlKind kind, Cell cell) {
    Label(std::move(label));
    return Add(kind, id, {}, std::move(cell));
}

FormBuilder& FormBuilder::Group(int id, std::string title,
                                const std::function<void(FormBuilder&)>& fill, Cell cell) {
    Add(ControlKind::GroupBox, id, std::move(title), std::move(cell));
    // The box has already been added and the outer column advanced, so nothing the inner builder
    // places shifts the outer grid.
    FormBuilder inner(&Controls(), id);
    fill(inner);
    return *this;
}

FormBuilder& FormBuilder::Skip(int columns) {
    column_ += columns;
    return *this;
}

FormBuilder& FormBuilder::Row() {
    ++row_;
    column_ = 0;
    return *this;
}

// Returns a copy of own_, which stays empty on a group box's builder.
FormTemplate FormBuilder::Build() const {
    return own_;
}

}  // namespace platform
