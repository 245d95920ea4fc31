#pragma once

#include <chrono>
#include <functional>

// Processes events until done() holds; false when the time ran out first. The
// bound is generous: a wait ends as soon as done() holds, and a busy two-core
// machine under AddressSanitizer takes many times longer than a quiet one.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Lets the event loop run for a while, for "nothing else happens" checks.
void RunEventsFor(std::chrono::milliseconds duration);
