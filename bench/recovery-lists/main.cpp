// Times the result lists at the sizes a large card gives: sorting by every key, the size
// estimate of the cluster list, and the offset look-ups the cluster scan makes per hit.
//   bench_recovery_lists [count]
#include "recovery/BaseSortedList.h"
#include "recovery/FileFormats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

// Fills two lists from one loop, so element i of both has the same offset: list gets named, sized
// records, hits gets nameless ones with size -1. The first is re-sorted once per key, the second
// has its sizes estimated, and then the offset of each hit is looked up in the first. The timer
// restarts before each measured step, so building the lists is not counted.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    TDataStorage formats;
    formats.AddBuiltIns(true);
    // A fixed seed gives the same records on each run, so timings can be compared.
    QRandomGenerator rng(42);
    static const wchar_t *const exts[] = {L".jpg", L".doc", L".txt", L".png", L".mp3", L".zip", L""};
    // Sized once up front: the records hold c_str() pointers into these strings, and a growing
    // vector could move them.
    std::vector<std::wstring> names(static_cast<size_t>(count));
    TBaseSortedList list;
    TBaseSortedList hits;
    for (int i = 0; i < count; ++i) {
        names[size_t(i)] = L"file_" + std::to_wstring(rng.bounded(1000000)) + exts[rng.bounded(7)];
        TFoundFileRecord r{};
        r.Id = i + 1;
        r.Name = names[size_t(i)].c_str();
        r.Size = rng.bounded(1 << 30);
        // Widened before the multiplication, as the product reaches nearly 2^39 and would overflow
        // an int.
        r.Offset = int64_t(rng.bounded(1 << 30)) * 512;
        r.Created = 130000000000000000ull + rng.bounded(1 << 30) * 10000ull;
        auto e = std::make_unique<TBaseElement>(r, i + 1, &formats);
        e->PathCache = QStringLiteral("/dir%1/").arg(rng.bounded(100)) + e->DisplayName();
        list.Add(std::move(e));
        TFoundFileRecord h{};
        h.Size = -1;
        h.SignatureId = 83;
        h.Offset = r.Offset;
        hits.Add(std::make_unique<TBaseElement>(h, i + 1, &formats));
    }
    QTextStream out(stdout);
    out << count << " elements\n";
    static const char *const keys[] = {"name", "condition", "type", "size", "created", "path"};
    QElapsedTimer t;
    for (uint8_t k = 0; k <= skPath; ++k) {
        t.start();
        list.SortKey = k;
        list.SortAZ = k % 2 == 0;
        list.Resort();
        out << "sort by " << keys[k] << ": " << t.elapsed() << " ms\n";
    }
    t.start();
    hits.EstimateSizes(formats);
    out << "EstimateSizes (names of nameless hits): " << t.elapsed() << " ms\n";
    // Done before the timer restarts, so this sort stays out of the look-up time.
    list.SortByOffset();
    t.start();
    int found = 0;
    for (const auto &h : hits)
        found += list.ContainsOffset(h->Offset());
    out << "ContainsOffset x" << count << ": " << t.elapsed() << " ms (" << found << " found)\n";
    return 0;
}
