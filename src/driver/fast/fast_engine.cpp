#include "driver/fast/fast_engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/fast/thread_pool.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace {

constexpr int GROUP_BLOCKS = 4;  // blocks the vector passes take side by side

void* aligned_block(std::size_t bytes) {
    const std::size_t rounded = (bytes + 63) / 64 * 64;
    return std::aligned_alloc(64, rounded == 0 ? 64 : rounded);
}

std::size_t copy_bytes(int nBlocks, int nInputs, int lanes) {
    return std::size_t(nBlocks) * lanes * (std::size_t(nInputs) * sizeof(float) + 2 * sizeof(int32_t));
}

// The winner rule of findwinner over a finished row of distances.
int16_t scan_winner(const float* dist, int nNodes) {
    float MinimunDistance = 0.0f;
    int16_t Winner = 0;
    for (int i = 0; i < nNodes; ++i) {
        const float E = dist[i];
        if (i == 0 || !(E > MinimunDistance)) {
            MinimunDistance = E;
            Winner = int16_t(i);
        }
    }
    return Winner;
}

}  // namespace

bool kernel_path_available(KernelPath path) {
    switch (path) {
    case KernelPath::Reference:
    case KernelPath::Portable:
        return true;
    case KernelPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelPath::Avx512:
        return kernel_path_available(KernelPath::Avx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq");
    }
    return false;
}

KernelPath best_kernel_path() {
    if (kernel_path_available(KernelPath::Avx512)) return KernelPath::Avx512;
    return kernel_path_available(KernelPath::Avx2) ? KernelPath::Avx2 : KernelPath::Portable;
}

const char* kernel_path_name(KernelPath path) {
    switch (path) {
    case KernelPath::Reference:
        return "reference";
    case KernelPath::Portable:
        return "portable";
    case KernelPath::Avx2:
        return "avx2";
    case KernelPath::Avx512:
        return "avx512";
    }
    return "?";
}

KernelPath kernel_path_from_environment() {
    const KernelPath best = best_kernel_path();
    const KernelPath paths[] = {KernelPath::Reference, KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512};
    const int k = environment_choice("MORVANE_KERNEL", {kernel_path_name(paths[0]), kernel_path_name(paths[1]),
                                                        kernel_path_name(paths[2]), kernel_path_name(paths[3])});
    if (k < 0) return best;
    const KernelPath path = paths[k];
    if (kernel_path_available(path)) return path;
    // A name this processor cannot run is no mistake in the setting: the
    // same setting runs elsewhere.
    sayf("MORVANE_KERNEL=%s: this processor cannot run it; using %s\n", kernel_path_name(path), kernel_path_name(best));
    return best;
}

std::size_t network_state_bytes(const Network& net) {
    const std::size_t P = net.nPatterns > 0 ? std::size_t(net.nPatterns) : 0;
    const std::size_t N = net.nOutputNodes > 0 ? std::size_t(net.nOutputNodes) : 0;
    const std::size_t I = net.nInputNodes > 0 ? std::size_t(net.nInputNodes) : 0;
    const std::size_t floats = P * I + 2 * P * N + N * I + P + N;
    const std::size_t rows = 3 * P + N;
    return floats * sizeof(float) + rows * sizeof(float*);
}

FastEngine::FastEngine() : FastEngine(kernel_path_from_environment(), default_thread_count()) {}

FastEngine::FastEngine(KernelPath path, int threads, long parallelMinWork, long threadMinWork,
                       std::size_t directMaxBytes)
    : path_(kernel_path_available(path) ? path : best_kernel_path()),
      threads_(threads < 1 ? 1 : threads),
      parallelMinWork_(parallelMinWork),
      threadMinWork_(threadMinWork < 1 ? 1 : threadMinWork),
      directMaxBytes_(directMaxBytes),
      passes_(path_ == KernelPath::Avx512 ? &avx512_passes
              : path_ == KernelPath::Avx2 ? &avx2_passes
                                          : &portable_passes) {}

FastEngine::~FastEngine() { release(); }

void FastEngine::release() {
    std::free(lay_.w);
    std::free(lay_.row);
    std::free(lay_.col);
    lay_ = Interleaved{};
    chunkBlocks_ = 0;
    nChunks_ = 0;
    delete[] results_;
    results_ = nullptr;
    pending_ = PendingUpdate{};
    begun_ = false;
    synced_ = true;
    used_ = 0;
    direct_ = false;
    backward_ = false;
    net_ = nullptr;
}

void FastEngine::set_chunks(int blocks) {
    chunkBlocks_ = used_ == 1 ? lay_.nBlocks : blocks;
    nChunks_ = (lay_.nBlocks + chunkBlocks_ - 1) / chunkBlocks_;
}

void FastEngine::run_chunks(void (*job)(FastEngine&, int c)) {
    if (used_ <= 1) {
        for (int c = 0; c < nChunks_; ++c) job(*this, c);
        return;
    }
    struct Call {
        FastEngine* self;
        void (*job)(FastEngine&, int);
    } call{this, job};
    pool_->run(
        used_, nChunks_,
        [](void* arg, int c) {
            auto* call = static_cast<Call*>(arg);
            call->job(*call->self, c);
        },
        &call);
}

void FastEngine::begin(Network& net) {
    // Steps taken without train() (which brackets them) leave the weights
    // here; they go back before a new training starts on the same network.
    if (begun_ && net_ == &net) sync(net);
    release();
    begun_ = true;
    net_ = &net;
    const int N = net.nOutputNodes;
    const int I = net.nInputNodes;
    if (path_ == KernelPath::Reference) return;
    if (N <= 0 || I <= 0 || net.Side <= 0) return;  // nothing to copy: the row table serves
    // Any map takes the copy that memory can hold: it costs one more set of
    // weights, and the row table is many times slower.
    const int lanes = passes_->lanes;
    const int nBlocks = (N + lanes - 1) / lanes;
    if (copy_bytes(nBlocks, I, lanes) <= copyMaxBytes_) {
        lay_.w = static_cast<float*>(aligned_block(std::size_t(nBlocks) * I * lanes * sizeof(float)));
        lay_.row = static_cast<int32_t*>(aligned_block(std::size_t(nBlocks) * lanes * sizeof(int32_t)));
        lay_.col = static_cast<int32_t*>(aligned_block(std::size_t(nBlocks) * lanes * sizeof(int32_t)));
    }
    if (!lay_.w || !lay_.row || !lay_.col) {
        // Short of memory for the copy: train in the row table instead.
        release();
        begun_ = true;
        net_ = &net;
        return;
    }
    lay_.nBlocks = nBlocks;
    lay_.nInputs = I;
    lay_.nNodes = N;
    lay_.side = net.Side;
    lay_.lanes = lanes;
    for (int n = 0; n < nBlocks * lanes; ++n) {
        lay_.row[n] = n < N ? n / net.Side : FAR;
        lay_.col[n] = n < N ? n % net.Side : FAR;
    }

    // Threads: only as many as have enough of the step to do.
    const long work = long(N) * I;
    const int nGroups = (nBlocks + GROUP_BLOCKS - 1) / GROUP_BLOCKS;
    long used = 1;
    if (threads_ > 1 && work >= parallelMinWork_) {
        used = work / threadMinWork_;
        if (used > threads_) used = threads_;
        if (used > nGroups) used = nGroups;
        if (used < 1) used = 1;
        // A step lasts as many chunk times as the busiest thread has chunks:
        // no more threads than that many rounds need.
        const long rounds = (nGroups + used - 1) / used;
        used = (nGroups + rounds - 1) / rounds;
    }
    used_ = int(used);
    direct_ = used_ == 1 && std::size_t(nBlocks) * I * lanes * sizeof(float) <= directMaxBytes_;
    // On one thread the whole map is one chunk; on several, chunks of the
    // blocks the vector passes take side by side.
    set_chunks(GROUP_BLOCKS);
    results_ = new RangeWinner[nChunks_];
    if (used_ > 1 && !pool_) pool_ = std::make_unique<ThreadPool>(threads_);

    // Each thread copies its own blocks, which so start out in its cache.
    run_chunks([](FastEngine& f, int c) {
        const Interleaved& lay = f.lay_;
        const int L = lay.lanes;
        const MATRIX Weights = f.net_->Weights;
        for (int b = f.chunk_begin(c); b < f.chunk_end(c); ++b) {
            float* w = lay.w + std::size_t(b) * lay.nInputs * L;
            for (int l = 0; l < L; ++l) {
                const int n = L * b + l;
                const float* row = n < lay.nNodes ? Weights[n] : nullptr;
                for (int j = 0; j < lay.nInputs; ++j) w[std::size_t(j) * L + l] = row ? row[j] : 0.0f;
            }
        }
    });
}

int16_t FastEngine::present(Network& net, int16_t p) {
    if (!begun_ || net_ != &net) begin(net);
    if (used_ == 0) return rows_.present(net, p);
    if (used_ == 1) {
        // One chunk, the whole map: no hand-over, no merge.
        RangeWinner& r = results_[0];
        passes_->sweep(lay_, pending_, net.out0[p], net.out2[p], net.Euclidea[p], 0, lay_.nBlocks, backward_, r);
        backward_ = !backward_;
        pending_.active = false;
        if (r.nan || r.index < 0) return scan_winner(net.Euclidea[p], lay_.nNodes);
        return int16_t(r.index);
    }
    x_ = net.out0[p];
    out_ = net.out2[p];
    dist_ = net.Euclidea[p];
    run_chunks([](FastEngine& f, int c) {
        f.passes_->sweep(f.lay_, f.pending_, f.x_, f.out_, f.dist_, f.chunk_begin(c), f.chunk_end(c), false,
                         f.results_[c]);
    });
    pending_.active = false;

    // The chunks in node order: an equal distance further on takes over.
    bool nan = false;
    float MinimunDistance = 0.0f;
    int32_t Winner = -1;
    for (int c = 0; c < nChunks_; ++c) {
        const RangeWinner& r = results_[c];
        nan = nan || r.nan;
        if (r.index >= 0 && (Winner < 0 || !(r.min > MinimunDistance))) {
            MinimunDistance = r.min;
            Winner = r.index;
        }
    }
    // A NaN breaks the order of distances; the sequential rule decides.
    if (nan || Winner < 0) return scan_winner(dist_, lay_.nNodes);
    return int16_t(Winner);
}

void FastEngine::update(Network& net, int16_t p, const Square& sq) {
    if (!begun_ || net_ != &net) begin(net);
    if (used_ == 0) {
        rows_.update(net, p, sq);
        return;
    }
    if (pending_.active) {
        // Two updates with no sweep between: the first goes in now.
        run_chunks([](FastEngine& f, int c) { f.passes_->apply(f.lay_, f.pending_, f.chunk_begin(c), f.chunk_end(c)); });
        pending_.active = false;
    }
    if (sq.left > sq.right || sq.top > sq.bottom) return;  // an empty square changes nothing
    pending_.active = true;
    pending_.x = net.out0[p];
    pending_.eta = double(net.eta);
    pending_.sq = sq;
    synced_ = false;
    if (!direct_) {
        // The next sweep applies it on its way over the weights.
        for (int v = sq.top; v <= sq.bottom; ++v)
            for (int h = sq.left; h <= sq.right; ++h) net.Dead[net.Side * v + h] = 0.0f;
        return;
    }
    // A small map on one thread: at once, over only the blocks between the
    // square's first and last node; the pass clears their dead flags too.
    pending_.dead = net.Dead;
    const int b0 = (sq.top * lay_.side + sq.left) / lay_.lanes;
    const int b1 = (sq.bottom * lay_.side + sq.right) / lay_.lanes + 1;
    passes_->apply(lay_, pending_, b0 > 0 ? b0 : 0, b1 < lay_.nBlocks ? b1 : lay_.nBlocks);
    pending_.active = false;
    pending_.dead = nullptr;
}

void FastEngine::sync(Network& net) {
    if (!begun_ || net_ != &net) return;
    if (used_ > 0 && !synced_) {
        run_chunks([](FastEngine& f, int c) {
            const Interleaved& lay = f.lay_;
            const int L = lay.lanes;
            f.passes_->apply(lay, f.pending_, f.chunk_begin(c), f.chunk_end(c));
            const MATRIX Weights = f.net_->Weights;
            for (int b = f.chunk_begin(c); b < f.chunk_end(c); ++b) {
                const float* w = lay.w + std::size_t(b) * lay.nInputs * L;
                for (int l = 0; l < L && L * b + l < lay.nNodes; ++l) {
                    float* row = Weights[L * b + l];
                    for (int j = 0; j < lay.nInputs; ++j) row[j] = w[std::size_t(j) * L + l];
                }
            }
        });
        pending_.active = false;
        synced_ = true;
    }
    if (pool_) pool_->park();
}

void FastEngine::finish(Network& net) {
    if (!begun_ || net_ != &net) return;
    sync(net);
    release();
}
