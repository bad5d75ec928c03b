// Command routing: a command goes to the active view, then its document,
// then the document window, the main window and the application; the first
// that handles it wins, and the same order decides who enables and checks
// its menu items and buttons.
#pragma once

#include <string>

namespace kestrel::ui {

struct CommandState {
  bool enabled = false;
  bool checked = false;
  // Why a disabled command cannot be chosen now, shown with its prompt;
  // empty when the command's prompt says enough.
  std::string reason;
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when this target handles id; state then holds its enabled and
  // checked state.
  virtual bool UpdateCommand(int id, CommandState &state) = 0;
  // True when this target handled id (and carried it out, if enabled).
  virtual bool ExecuteCommand(int id) = 0;
};

}  // namespace kestrel::ui

namespace kestrel::ui {

// Whoever routes commands along the chain (the main window): context menus
// and the document windows ask it for a command's state and send commands
// through it.
class CommandRouter {
 public:
  virtual ~CommandRouter() = default;
  virtual CommandState RouteUpdate(int id) = 0;
  virtual void RouteExecute(int id) = 0;
};

}  // namespace kestrel::ui
