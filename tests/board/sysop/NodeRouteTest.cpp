#include "board/sysop/NodeRoute.h"

#include <gtest/gtest.h>

namespace {

using board::NodeStatus;
using board::sysop::MonitorOfNodePath;

TEST(NodeRoute, WatchesOnlyABusyNodesMonitor) {
    std::vector<NodeStatus> nodes(4);
    for (int i = 0; i < 4; ++i) nodes[size_t(i)].number = i + 1;
    nodes[0].busy = true;
    nodes[0].monitorSocket = "/board/nodes/1/monitor.sock";
    nodes[2].busy = true;  // a door without a monitor socket (its home's path too long)
    nodes[3].monitorSocket = "/board/nodes/4/monitor.sock";  // free

    EXPECT_EQ(MonitorOfNodePath("/node/1", nodes), "/board/nodes/1/monitor.sock");
    for (const char* path : {"/node/2", "/node/3", "/node/4", "/node/5", "/node/0", "/node/01", "/node/", "/node/1x",
                             "/node/-1", "/node/+1", "/node/1/", "/nodes/1", "/node/99999999999"})
        EXPECT_FALSE(MonitorOfNodePath(path, nodes)) << path;
}

}  // namespace
