// The ways in which the platform can make a new message file, for tests
// that run each in turn.
#pragma once

#include "platform/posix_platform.h"

inline constexpr NewFileMethod NEW_FILE_METHODS[] = {
    NewFileMethod::Unnamed, NewFileMethod::HiddenName, NewFileMethod::Exclusive};

inline const char* newFileMethodName(NewFileMethod method)
{
    switch (method) {
    case NewFileMethod::Unnamed:
        return "unnamed file";
    case NewFileMethod::HiddenName:
        return "hidden temporary name";
    case NewFileMethod::Exclusive:
        return "exclusive create";
    }
    return "?";
}
