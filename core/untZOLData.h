#pragma once

#include "untZOLObject.h"

#include <memory>

class TZOLPacket;

// The OnEvent payload of one packet. It shares the packet's body bytes instead of
// copying them; the host gets a copy only when it asks for Body().
class TZOLData final : public TZOLObject<IZOLData>
{
public:
    explicit TZOLData(const TZOLPacket& packet);

    int32_t PTG() noexcept override { return FPTG; }
    int32_t PTC() noexcept override { return FPTC; }
    std::string Body() noexcept override { return std::string(FBody); }
    std::string_view BodyView() noexcept override { return FBody; }

private:
    int32_t FPTG;
    int32_t FPTC;
    std::shared_ptr<const void> FBodyOwner;
    std::string_view FBody;
};
