#pragma once
// Fresh random identities for values made in large numbers (every decoded
// action, row and tree node). Version 4 UUIDs from 122 random bits of a
// per-thread generator seeded once from the system's entropy source; drawing
// each UUID from that source directly (as QUuid::createUuid does) costs a
// hardware seed instruction that stalls when many threads decode at once.
#include <QUuid>

QUuid freshRandomUuid();
