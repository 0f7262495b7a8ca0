#pragma once
// The user's entry in the password database: what the environment falls back
// on where it names nothing usable (HOME unset, empty or relative; no login
// shell in SHELL). Every program reads it through these, so that they agree.
#include <QString>

namespace common::account {

// The home folder the password database names for this user; empty when it
// names none, or only a relative one.
QString homeDirectory();
// The login shell the password database names for this user when it is an
// executable file given by an absolute path; /bin/sh otherwise.
QString loginShell();

}  // namespace common::account
