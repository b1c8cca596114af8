// Qt's own diagnostics in normal use: what the browser engine and the display plugin say
// about themselves (GL set-up, page console lines, "propagateSizeHints" warnings) is no
// message for the user. Those lines go to the debug output channel, shown on stderr under
// VOLTARIS_DEBUG=1; everything else keeps Qt's handling.
#pragma once

#include <QString>
#include <QtGlobal>

namespace voltaris::ui {

// True for a line of the browser engine or the display plugin that only describes their
// inner workings (never a fatal or critical message).
bool IsQtDiagnostic(QtMsgType type, const char* category, const QString& message);

// Installs the routing (once per call; the handler installed before it keeps the rest).
// Returns the handler that was installed before.
QtMessageHandler RouteQtDiagnosticsToDebugChannel();

}  // namespace voltaris::ui
