#pragma once

#include <string>

// prefix followed by counter in decimal; counter then advances and starts again at 0 once it
// reaches limit, so that ids run from prefix + "0" to prefix + (limit - 1).
template <class Counter>
std::string NextCountedId(const char* prefix, Counter& counter, int limit) {
    std::string id = prefix + std::to_string(counter);
    counter = static_cast<Counter>((counter + 1) % limit);
    return id;
}
