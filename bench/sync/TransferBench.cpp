// The Wi-Fi transfer server under load on 127.0.0.1: "/list" of a folder of
// 1,000 documents from 50 concurrent connections (bounded: 20 requests each),
// with its latency percentiles and errors; a 200 MB upload and download,
// with the resident memory they add.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"
#include "sync/VQWebTransferServer.h"
#include "tests/support/TempHome.h"

namespace {

using Clock = std::chrono::steady_clock;

// One home, one folder of documents and one running server, shared by all the benchmarks here. The
// home is declared first, so it is destroyed last, after the server is released.
struct Library {
    testsupport::TempDir home;
    std::string folderPk;
    std::shared_ptr<VQWebTransferServer> server;

    Library() {
        // The home has to be set before the first use of the defaults and the store below.
        foundation::AppPaths::setHome(home.path());
        foundation::RunLoop::main().bindToCurrentThread();
        VQUserDefaults::SaveData(foundation::Value("BENCH"), "MUUIDStr");
        auto dm = DataManager::shareInstance();
        auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        folderPk = VQUserClass::getUniqueUUID();
        folder->setFolderPk(folderPk);
        folder->setFolderFk("");
        folder->setName("Load");
        for (int i = 0; i < 1000; ++i) {
            auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
            d->setDocPk(VQUserClass::getUniqueUUID());
            d->setDocFk(folderPk);
            // Each document is tied to the folder twice, by key and by relation. The creation
            // dates lie one second apart, so no two are equal.
            d->setDoc_folder(folder);
            d->setName("Document " + std::to_string(i));
            d->setIsSave(true);
            d->setCreateDate(foundation::Date{1.7e9 + i});
        }
        // One save after all the inserts, instead of a thousand.
        dm->save();
        server = std::make_shared<VQWebTransferServer>(VQUserClass::DocumentPath());
        // Port 0 lets the system choose a free port; the clients ask the server for the number.
        server->setPorts({0});
        // Must stay above the 200 MB upload plus its multipart wrapping.
        server->setMaxBodyBytes(300ull * 1000 * 1000);
        server->start();
    }
    ~Library() {
        // The server stops before the store is reset, because its listings read from that store.
        server->stop();
        DataManager::resetSharedInstance();
    }
};

Library& library() {
    // Built on the first call and kept until the program exits, so repeated benchmark runs don't
    // seed again. The first call also binds the main loop to its thread, so it has to come from
    // the thread that later serves the loop.
    static Library lib;
    return lib;
}

// Runs the task on its own thread while this (main) thread serves the main loop.
template <class F>
auto whileServingMainLoop(F&& task) {
    // The async policy forces a separate thread; a deferred task would never become ready in the
    // loop below.
    auto future = std::async(std::launch::async, std::forward<F>(task));
    auto& loop = foundation::RunLoop::main();
    while (future.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) loop.runUntilIdle();
    // Passes on the task's result, or rethrows its exception on this thread.
    return future.get();
}

// Reads the VmRSS line of the Linux process status, given in kB. Without that file or line the
// result is 0.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Skips the rest of a line that doesn't match, so the next word read is a key again.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The largest resident size above the start while the task runs, in MiB.
template <class F>
double addedResidentMiB(F&& task) {
    // The peak starts at this value, so the result is never negative. From 51,200 KiB to a peak of
    // 61,440 KiB it is 10 MiB. Client and server share the process, so the client's buffers count
    // too.
    long start = residentKiB();
    std::atomic<bool> done{false};
    std::atomic<long> peak{start};
    std::thread sampler([&] {
        while (!done) {
            // Only this thread writes the peak, so a separate load and store is enough. A rise
            // shorter than the 5 ms pause can go unseen.
            peak = std::max(peak.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    task();
    done = true;
    sampler.join();
    return double(peak - start) / 1024.0;
}

void BM_ListFolderOf1000_50Connections(benchmark::State& state) {
    auto& lib = library();
    const int connections = 50, perConnection = 20;
    for (auto _ : state) {
        std::vector<double> latencies;
        std::atomic<int> errors{0};
        std::mutex m;
        auto t0 = Clock::now();
        whileServingMainLoop([&] {
            std::vector<std::thread> clients;
            for (int c = 0; c < connections; ++c)
                clients.emplace_back([&] {
                    // One client per thread with keep-alive on, so its 20 requests can share a
                    // connection; together the threads make 50 x 20 = 1,000 requests.
                    httplib::Client client("127.0.0.1", lib.server->port());
                    client.set_keep_alive(true);
                    for (int i = 0; i < perConnection; ++i) {
                        auto start = Clock::now();
                        auto r = client.Get("/list?pk=" + lib.folderPk);
                        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        // A reply under 1,000 bytes can't hold a thousand documents, so it counts
                        // as an error even with status 200. Failed requests still add their
                        // latency.
                        if (!r || r->status != 200 || r->body.size() < 1000) ++errors;
                        // Locked only after the time is taken, so waiting for other threads
                        // doesn't count as latency.
                        std::lock_guard lock(m);
                        latencies.push_back(ms);
                    }
                });
            for (auto& t : clients) t.join();
            return 0;
        });
        // Taken before the sorting, which therefore stays out of the reported time.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        std::sort(latencies.begin(), latencies.end());
        // Expects sorted values. With 1,000 of them, 0.99 picks index 990; the minimum keeps the
        // index in range for a share of 1.
        auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
        // Each iteration overwrites these counters, so the report shows those of the last one.
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = latencies.back();
        state.counters["errors"] = errors.load();
        state.counters["requests"] = double(latencies.size());
    }
}
BENCHMARK(BM_ListFolderOf1000_50Connections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The main loop's share of one "/list": reading the level and writing its JSON.
void BM_ListJSONFolderOf1000(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) benchmark::DoNotOptimize(VQWebTransferServer::listJSON(lib.folderPk));
}
BENCHMARK(BM_ListJSONFolderOf1000)->Unit(benchmark::kMillisecond);

void BM_Upload200MB(benchmark::State& state) {
    auto& lib = library();
    const size_t size = 200ull * 1000 * 1000;
    const std::string boundary = "----lumadocbench";
    // The body is a "path" field holding "/", then the file part. The payload follows the head
    // directly, and the tail closes the form.
    const std::string head = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"path\"\r\n\r\n/\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"files[]\"; filename=\"big.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    int status = 0;
    for (auto _ : state) {
        // Removes the file of an earlier upload, so the stored size read below can only come from
        // this one.
        foundation::files::removeAll(std::filesystem::path(VQUserClass::DocumentPath()) / "big.bin");
        auto t0 = Clock::now();
        double added = addedResidentMiB([&] {
            status = whileServingMainLoop([&] {
                httplib::Client client("127.0.0.1", lib.server->port());
                client.set_read_timeout(120, 0);
                client.set_write_timeout(120, 0);
                // The same 64 KiB are sent again and again, so the client never holds the 200 MB
                // that would swamp the memory figure.
                std::string chunk(1 << 16, 'x');
                auto r = client.Post(
                    "/upload", head.size() + size + tail.size(),
                    [&](size_t offset, size_t length, httplib::DataSink& sink) {
                        // offset runs over head, payload and tail.
                        if (offset < head.size()) return sink.write(head.data() + offset, head.size() - offset);
                        size_t inPayload = offset - head.size();
                        // The last piece is cut to what remains: after 3,051 full chunks, 49,664
                        // bytes. The total must match the length announced to Post.
                        if (inPayload < size) return sink.write(chunk.data(), std::min(chunk.size(), size - inPayload));
                        size_t inTail = inPayload - size;
                        return sink.write(tail.data() + inTail, tail.size() - inTail);
                    },
                    "multipart/form-data; boundary=" + boundary);
                // -1 in the status counter means that no response came back.
                return r ? r->status : -1;
            });
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["status"] = status;
        state.counters["added_rss_MiB"] = added;
        auto stored = foundation::files::fileSize(std::filesystem::path(VQUserClass::DocumentPath()) / "big.bin");
        state.counters["stored_MB"] = stored ? double(*stored) / 1e6 : 0;
    }
}
BENCHMARK(BM_Upload200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Download200MB(benchmark::State& state) {
    auto& lib = library();
    auto path = std::filesystem::path(VQUserClass::DocumentPath()) / "download.bin";
    // Written once and outside the timing. It holds 200 chunks of 1 MiB, so a full download shows
    // as about 209.7 in received_MB, not 200.
    if (!foundation::files::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        std::string chunk(1 << 20, 'y');
        for (int i = 0; i < 200; ++i) out.write(chunk.data(), std::streamsize(chunk.size()));
    }
    for (auto _ : state) {
        size_t received = 0;
        auto t0 = Clock::now();
        double added = addedResidentMiB([&] {
            whileServingMainLoop([&] {
                httplib::Client client("127.0.0.1", lib.server->port());
                client.set_read_timeout(120, 0);
                client.Get("/download?path=" + httplib::detail::encode_query_param(path.string()),
                           [&](const char*, size_t n) {
                               // The bytes are counted and dropped, which keeps the body out of
                               // the client's memory; returning false would cancel the download.
                               received += n;
                               return true;
                           });
                return 0;
            });
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["received_MB"] = double(received) / 1e6;
        state.counters["added_rss_MiB"] = added;
    }
}
BENCHMARK(BM_Download200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
