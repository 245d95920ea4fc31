#pragma once

#include "TestServerProcess.h"
#include "VqHTTP.h"

#include <gtest/gtest.h>

#include <memory>

// A test suite whose tests share one loopback test server, started for the
// suite and trusted through its test CA, and stopped after the last test.
template <typename TBase> class TrustedServerSuite : public TBase
{
public:
    static void SetUpTestSuite()
    {
        Server = std::make_unique<TestServerProcess>();
        ASSERT_TRUE(Server->Start());
        ASSERT_TRUE(TrustExtraCaFile(Server->CaFile()));
    }
    static void TearDownTestSuite() { Server.reset(); }

protected:
    static inline std::unique_ptr<TestServerProcess> Server;
};
