#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>

// How failures travel: a layer throws, and the window and the service, where the failures are reported, catch them
// with catchFailure() and turn them into text with failureText().

// The text a user reads for a failure: its message as thrown.
QString failureText(const std::exception& error);

// Runs the work and returns the text of whatever it threw, or nothing when it did not; no exception ever leaves it,
// so none crosses Qt's event or signal machinery.
std::optional<QString> catchFailure(const std::function<void()>& work);
