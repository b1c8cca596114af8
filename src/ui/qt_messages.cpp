#include "qt_messages.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/debug_log.h"

namespace voltaris::ui {

namespace {

std::atomic<QtMessageHandler> gPrevious{nullptr};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

void Route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const char* category = context.category != nullptr ? context.category : "";
  if (IsQtDiagnostic(type, category, message)) {
    DebugOut(std::string("Qt [") + category + "] " + message.toStdString());
    return;
  }
  if (const QtMessageHandler previous = gPrevious.load()) {
    previous(type, context, message);
    return;
  }
  // No handler before this one: Qt's own format on stderr.
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

bool IsQtDiagnostic(QtMsgType type, const char* category, const QString& message) {
  if (type == QtFatalMsg || type == QtCriticalMsg) return false;
  const char* c = category != nullptr ? category : "";
  // The browser engine (its context, GL and profile lines), the page's console and the
  // display plugins.
  if (StartsWith(c, "qt.webengine") || std::strcmp(c, "js") == 0 || StartsWith(c, "qt.qpa")) return true;
  return message.contains(QLatin1String("propagateSizeHints"));
}

QtMessageHandler RouteQtDiagnosticsToDebugChannel() {
  const QtMessageHandler previous = qInstallMessageHandler(Route);
  if (previous != Route) gPrevious.store(previous);
  return previous;
}

}  // namespace voltaris::ui
