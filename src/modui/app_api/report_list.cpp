/*
 * Holds one process-wide list behind a lock: requests are appended one at a time, and a take swaps
 * the whole list for an empty one.
 */
#include "modui/app_api/report_list.h"

#include <mutex>
#include <utility>

namespace modui::app_api {
namespace {

struct ReportList {
    std::mutex lock;
    std::vector<ReportRequest> requests;
};

ReportList& report_list() {
    // Made on the first call, and only once even if two threads arrive together.
    static ReportList list;
    return list;
}

}  // namespace

void queue_report_request(ReportRequest request) {
    ReportList& list = report_list();
    const std::lock_guard guard(list.lock);
    list.requests.push_back(std::move(request));
}

std::vector<ReportRequest> take_report_requests() {
    ReportList& list = report_list();
    const std::lock_guard guard(list.lock);
    return std::exchange(list.requests, {});
}

}  // namespace modui::app_api
