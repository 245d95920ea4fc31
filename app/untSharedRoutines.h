#pragma once

#include <QString>

// The text as the content of a single-quoted script string: backslashes doubled,
// line-break escapes turned into "<br>", apostrophes escaped.
QString EscapeForScript(const QString& text);
