#pragma once
// Reading the history store from tests: waits for the queued history work, then reads the records and the
// most-visited list as they are stored.
#include <vector>

#include "browser/shell/LMQueueServer.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/OperationQueue.h"

inline void waitForHistoryWork() {
    if (auto queue = browser::LMQueueServer::sharedInstance()->operationQueueForPriority(
            browser::LMQueuePriorityNormal))
        queue->waitUntilAllOperationsAreFinished();
}

// Every record of "history.v1", newest first.
inline std::vector<browser::LMHistoryItem> storedHistory() {
    waitForHistoryWork();
    return browser::LMWebHost::sharedInstance()->loadHistoryfrom(std::nullopt, std::nullopt);
}

// The entries of "LMMostVisit.plist" in file order.
inline std::vector<browser::LMMostVisitItem> storedMostVisits() {
    waitForHistoryWork();
    std::vector<browser::LMMostVisitItem> items;
    for (const auto& element : browser::LMWebHost::readMostVisitList()) {
        browser::LMMostVisitItem item;
        item.deserialize(element);
        items.push_back(std::move(item));
    }
    return items;
}
