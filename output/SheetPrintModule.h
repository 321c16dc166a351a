#pragma once

#include <functional>

#include <QByteArray>
#include <QPageLayout>
#include <QString>

// The print module holds the print system's side of printing. Only it links the print system's
// library, which pulls in encryption, service discovery and Kerberos libraries of its own: every
// start of the window would load and relocate them although only Print uses them. SheetPrinter.cpp
// loads the module on the first print.

// Lays a sheet's pages out on a printer's paper into `pdf`; returns false, with the reason, when
// they could not be made.
using SheetPagesMaker = std::function<bool(const QPageLayout& paper, QByteArray& pdf, QString& reason)>;

// The module's one entry: prints the pages `makePages` lays out on the default printer's default
// paper. Sets `message` to "" once the print system has taken them, otherwise to one sentence for
// the user naming the printer and the reason (also when they wait in the queue of a paused
// printer). The name carries the interface's version: a module of another version is refused, not
// called wrongly.
using PrintPagesEntry = void (*)(const SheetPagesMaker* makePages, QString* message);
inline constexpr char kPrintPagesEntryName[] = "ZenovarisPrintPagesV1";
