#pragma once

// The edit mode that an action writes into the Tags of the list form, its edit buffer and the
// record form, and the modal results of a record form's buttons.
namespace tarvelo::forms {

constexpr int kModeIdle = 0;
constexpr int kModeInsert = 1;
constexpr int kModeUpdate = 2;
constexpr int kModeDelete = 3; // read-only view of the row to delete

constexpr int kModalResultOk = 1;
constexpr int kModalResultCancel = 2;

} // namespace tarvelo::forms
