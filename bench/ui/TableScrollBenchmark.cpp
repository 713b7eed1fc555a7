// Table view scrolling: a 10,000-row table scrolled from top to bottom a screen at a time, so every step
// lays out the rows coming in from reused cells; and a batch delete in the middle of the table.
#include <benchmark/benchmark.h>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using namespace platform;

namespace {

struct Rows : TableViewDataSource {
    long count = 10000;
    long tableViewNumberOfRowsInSection(TableView&, long) override { return count; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = TableViewCell::create(TableViewCellStyle::Subtitle, "row");
        cell->textLabel()->setText("Row " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("detail");
        return cell;
    }
};

void BM_TableScroll(benchmark::State& state) {
    auto rows = std::make_shared<Rows>();
    auto table = TableView::create(Rect(0, 0, 768, 1004));
    table->setDataSource(rows);
    table->reloadData();
    double step = state.range(0);
    for (auto _ : state) {
        for (double y = 0; y < table->contentSize().height - 1004; y += step) table->setContentOffset({0, y});
        table->setContentOffset({0, 0});
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(table->contentSize().height / step));
}
BENCHMARK(BM_TableScroll)->Arg(44)->Arg(1004)->Unit(benchmark::kMillisecond);

void BM_TableDeleteRows(benchmark::State& state) {
    auto rows = std::make_shared<Rows>();
    auto table = TableView::create(Rect(0, 0, 768, 1004));
    table->setDataSource(rows);
    table->reloadData();
    table->setContentOffset({0, 5000 * 44});
    for (auto _ : state) {
        rows->count -= 10;
        std::vector<IndexPath> paths;
        for (long r = 5000; r < 5010; ++r) paths.push_back({0, r});
        table->deleteRowsAtIndexPaths(paths, TableViewRowAnimation::None);
        state.PauseTiming();
        rows->count += 10;
        table->reloadData();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableDeleteRows)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
