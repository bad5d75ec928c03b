// The printer that "Print Setup" configures and printing uses, one for the
// whole program.
#pragma once

class QPrinter;

namespace kestrel::ui {

QPrinter &SharedPrinter();

}  // namespace kestrel::ui
