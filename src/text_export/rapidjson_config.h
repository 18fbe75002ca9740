// RapidJSON included with its assertions turned into internal failures instead of aborts.
#pragma once

#include "platform/failure.h"

#define RAPIDJSON_ASSERT(x) ::velmo::check(static_cast<bool>(x), "JSON tokenizer: " #x)
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>
