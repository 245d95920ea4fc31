#pragma once

#include "untZOLObject.h"

class TZOLPacket;

// The OnEvent payload of one packet.
class TZOLData final : public TZOLObject<IZOLData>
{
public:
    explicit TZOLData(const TZOLPacket& packet);

    int32_t PTG() noexcept override { return FPTG; }
    int32_t PTC() noexcept override { return FPTC; }
    std::string Body() noexcept override { return FBody; }

private:
    int32_t FPTG;
    int32_t FPTC;
    std::string FBody;
};
