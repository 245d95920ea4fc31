#pragma once

#include <QString>

// File names a sender chose (attachments, emoticon codes): what becomes a file
// of ours is checked, what is shown loses the characters that can disguise it.

// A name usable as one file in a folder of ours: not empty, no folder part, not
// "." or "..", no control or bidirectional formatting characters.
bool IsPlainFileName(const QString& name);
// A sender's file name for display: control and bidirectional formatting
// characters (which can disguise an extension) removed.
QString DisplayFileName(const QString& name);
