#pragma once

#include "EngineSource.h"
#include "QueuedSource.h"

namespace zenovaris {

// The page's random source: the desktop's engine, reseeded at every New Character from 64 bits of
// the browser's cryptographic random numbers (there is no clock worth the name to seed from in a
// page), the seed a replay code names, as the desktop's clock seed is.
class PageSource final : public EngineSource {
public:
    PageSource() { ReseedFromClock(); }
    void ReseedFromClock() override;
};

}  // namespace zenovaris
