// SPDX-License-Identifier: Apache-2.0
/**
 * The transport result of every interface method (Return, Void). There is no
 * transport on the host: caller and callee live in one process and a method
 * call is a virtual call. A transport error can still be built
 * (Return<T>::fromTransportError) so that code which must survive a failing
 * transport can be exercised. Nothing here aborts: a failed Return that is
 * converted to its value yields a value-initialised T.
 */
#pragma once

#include <string>
#include <utility>

#include "platform/Export.h"

namespace android::hardware {

/**
 * The transport part of a method result: OK, or a transport error with a
 * description. The base of every Return.
 */
class CAMDEV34_EXPORT ReturnStatus {
public:
    /** An OK status. */
    ReturnStatus() = default;
    /** A transport error; an empty description reads "transport error". */
    static ReturnStatus fromTransportError(std::string description);

    /** True when the call reached the callee and came back. */
    bool isOk() const { return ok; }
    /** "No error" when OK, else the transport error's description. */
    std::string description() const;

private:
    bool ok = true;
    std::string error;
};

/**
 * The result of an interface method that returns a value. Built implicitly
 * from the value (OK) or with fromTransportError. Converting it to T yields
 * the value; a transport error yields a value-initialised T.
 */
template <typename T>
class Return : public ReturnStatus {
public:
    /** An OK result carrying value. */
    Return(T value) : value(std::move(value)) {}  // NOLINT(implicit)
    /** A transport error; the value is value-initialised. */
    static Return fromTransportError(std::string description) {
        return Return(ReturnStatus::fromTransportError(std::move(description)));
    }

    /** The value (value-initialised after a transport error). */
    operator T() const { return value; }  // NOLINT(implicit)
    /** The value when OK, else fallback. */
    T withDefault(T fallback) const { return isOk() ? value : std::move(fallback); }

private:
    explicit Return(ReturnStatus status) : ReturnStatus(std::move(status)), value() {}

    T value;
};

/** The result of an interface method that returns nothing. */
template <>
class Return<void> : public ReturnStatus {
public:
    /** An OK result. */
    Return() = default;
    /** A transport error. */
    static Return fromTransportError(std::string description) {
        return Return(ReturnStatus::fromTransportError(std::move(description)));
    }

private:
    explicit Return(ReturnStatus status) : ReturnStatus(std::move(status)) {}
};

/** The OK result of a method that returns nothing. */
inline Return<void> Void() {
    return Return<void>();
}

}  // namespace android::hardware
