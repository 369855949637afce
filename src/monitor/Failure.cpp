/*
 * Turns thrown failures into user text: a std::exception gives its message as UTF-8, anything else
 * a fixed text.
 */
#include "Failure.h"

QString failureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

std::optional<QString> catchFailure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return std::nullopt;
}
