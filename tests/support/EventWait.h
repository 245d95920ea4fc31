#pragma once

#include <chrono>
#include <functional>

// Processes events until done() holds; false when the time ran out first.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Lets the event loop run for a while, for "nothing else happens" checks.
void RunEventsFor(std::chrono::milliseconds duration);
