#pragma once
// How a call of this system's libraries went: done, or failed with its reason, worded for the
// technician. The libraries say no more than that: the top (the upgrade dialog, the view, the
// runner) decides how a reason is shown, and exceptions never leave the library that raises them.
#include <optional>
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Result {
public:
    Result() = default; // done

    static Result Failure(std::string reason) {
        Result result;
        result.m_reason = std::move(reason);
        return result;
    }

    bool Ok() const { return !m_reason.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Why the call failed; empty for a call that was done.
    const std::string& Reason() const {
        static const std::string kNone;
        return m_reason ? *m_reason : kNone;
    }

    bool operator==(const Result&) const = default;

private:
    std::optional<std::string> m_reason;
};

} // namespace platform
