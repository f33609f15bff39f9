#pragma once
// The reception passes are declared with the transport.
#include "exchange/tsmime.h"
