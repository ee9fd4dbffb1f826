// The Python module: the program's trainer on numpy arrays. Every number is
// made by the program's own libraries (weights, patterns, the run start, the
// training loop and its engines); this file only moves arrays in and out,
// checks them, and turns the program's refusals into Python exceptions.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <vector>

#include "display/graphics_startup.h"
#include "display/monitor.h"
#include "driver/options.h"
#include "driver/program_environment.h"
#include "driver/program_start.h"
#include "driver/report_session.h"
#include "driver/run_file.h"
#include "driver/run_setup.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "engine/fast_engine.h"
#include "morvane_data.h"
#include "net/network.h"
#include "net/patterns.h"
#include "net/random.h"
#include "net/weights.h"
#include "platform/c_numbers.h"
#include "platform/exit_cleanup.h"
#include "platform/fatal.h"
#include "platform/keyboard.h"
#include "platform/snapshot_keys.h"
#include "report/label_figures.h"
#include "report/learning_curve.h"
#include "report/quality.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;

// The program's messages end with a line end (and some with a blank before it).
std::string message_text(const std::string& message) {
    // The loop strips line ends and blanks from the end in whatever order they come, so "bad value
    // \n" becomes "bad value". A message made of nothing else comes back empty, a case run_file()
    // replaces with a text of its own.
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Written as Python prints a shape, so that the message matches what the caller sees in numpy: (3,
// 4) for a matrix, (3,) with its comma for one dimension and () for a scalar.
std::string shape_text(const py::array& a) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
        if (d) text += ", ";
        text += std::to_string(a.shape(d));
    }
    return text + (a.ndim() == 1 ? ",)" : ")");
}

// Any real array (or what numpy reads as one: nested lists, integers) as a
// C-contiguous float32 array; no copy when it is one already.
FloatArray as_float32(py::handle obj, const char* name) {
    // The work goes in three steps: read the object as an array of any type, refuse the types that
    // are not real numbers, then convert to float32. The type check has to stand before the
    // conversion, because afterwards the original type is gone from view.
    py::module_ np = py::module_::import("numpy");
    py::array a;
    try {
        // ensure() gives an empty handle and drops the Python error when it fails. The second
        // attempt through numpy's asarray either succeeds or raises, and the text of that error is
        // what the TypeError below passes on to the caller.
        a = py::array::ensure(obj);
        if (!a) a = np.attr("asarray")(obj);
    } catch (py::error_already_set& e) {
        throw py::type_error(std::string(name) + ": cannot be read as an array of numbers (" + e.what() + ")");
    }
    // Kinds f, i and u are floating point, signed and unsigned integers. Booleans, complex
    // numbers, strings and objects stop here; numpy's conversion could otherwise parse the string
    // "1.5" into a number or drop an imaginary part.
    const char kind = a.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + ": needs an array of real numbers; it holds dtype " +
                             std::string(py::str(a.dtype())));
    }
    // A value beyond float32 becomes infinite, which the caller refuses by
    // name: numpy's own overflow warning would only say it less clearly.
    py::object quiet = np.attr("errstate")("all"_a = "ignore");
    // The errstate context manager is entered by hand, as C++ has no with statement. Each way out
    // after this line has to call __exit__, or the caller's own numpy error settings would stay
    // changed after the call.
    quiet.attr("__enter__")();
    py::object converted;
    try {
        // ascontiguousarray makes a 0-dimensional array 1-dimensional, and the
        // caller would report a shape the argument does not have.
        converted = a.ndim() == 0 ? np.attr("asarray")(a, "dtype"_a = np.attr("float32"))
                                  : np.attr("ascontiguousarray")(a, "dtype"_a = np.attr("float32"));
    } catch (py::error_already_set& e) {
        // The settings are put back before the throw; the call can be made here because e already
        // holds the Python error and the interpreter has none pending.
        quiet.attr("__exit__")(py::none(), py::none(), py::none());
        throw py::type_error(std::string(name) + ": cannot be converted to float32 (" + e.what() + ")");
    }
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    // The object is float32 and C-contiguous by now, so this cast just gives it the C++ type. The
    // result can be the caller's own array, which is why the functions below copy rows out of it
    // and scale the copies.
    return converted.cast<FloatArray>();
}

// A (rows, columns) float32 array with every value finite; the message names
// the value as the program names one in a file: counted from 1.
FloatArray checked_matrix(py::handle obj, const char* name, const char* row_word, const char* column_word) {
    // The conversion comes first so that the finite check sees float32 values: 1e300 is finite as
    // a double but infinite here, and is refused by its position like any other infinity.
    FloatArray a = as_float32(obj, name);
    if (a.ndim() != 2) {
        throw py::value_error(std::string(name) + ": needs a 2-dimensional array (" + row_word + "s, " + column_word +
                              "s); it has shape " + shape_text(a));
    }
    const float* v = a.data();
    // An array with no rows or no columns has size 0 and passes the loop untouched, so the
    // division by a.shape(1) is not reached with 0. Such an array is refused later by the callers,
    // in block_count or in the comparison of shapes.
    const py::ssize_t n = a.size();
    for (py::ssize_t k = 0; k < n; ++k) {
        if (!std::isfinite(v[k])) {
            // The array is contiguous row by row, so the flat index gives both positions. In a 3 x
            // 4 array k = 7 is reported as value 8, row 1, column 3: the value is counted from 1,
            // but row and column from 0, as numpy indexes them.
            const py::ssize_t row = k / a.shape(1), column = k % a.shape(1);
            throw py::value_error(std::string(name) + ": value " + std::to_string(k + 1) + " (" + row_word + " " +
                                  std::to_string(row) + ", " + column_word + " " + std::to_string(column) +
                                  ") is not a finite number (" + std::string(py::str(py::float_(v[k]))) + ")");
        }
    }
    return a;
}

// A count the program holds in 16 bits and stores in one block: 1..16383.
int16_t block_count(py::ssize_t n, const char* what) {
    // The check has to be made on the wide type, before the cast. A count of 70000 cast straight
    // to 16 bits would become 4464 and pass as an ordinary size.
    if (n < 1 || n > MAX_BLOCK_ELEMENTS) {
        throw py::value_error(std::string(what) + ": " + std::to_string(n) + " is outside 1.." +
                              std::to_string(MAX_BLOCK_ELEMENTS) + " (a vector or matrix row holds at most " +
                              std::to_string(MAX_BLOCK_ELEMENTS) + " values)");
    }
    return int16_t(n);
}

// Takes a Python integer of any size and returns it in 16 bits once it lies in low..high. The
// callers pass bounds that fit int16_t themselves, which is what makes the final cast lossless; a
// new caller has to do the same.
int16_t count_argument(const py::int_& value, const char* what, long low, long high) {
    long long v = 0;
    try {
        v = value.cast<long long>();
    } catch (py::cast_error&) {
        // A number too large for long long, in either direction, is replaced by one just above the
        // range, so that the test below refuses it. The message prints the Python object and not
        // v, so 10**30 is still shown as the caller wrote it.
        v = high + 1LL;
    }
    if (v < low || v > high) {
        throw py::value_error(std::string(what) + ": " + std::string(py::repr(value)) + " is outside " +
                              std::to_string(low) + ".." + std::to_string(high));
    }
    return int16_t(v);
}

// A Trainer option the schedule cannot work with, refused as the command line refuses it.
void refuse_option_value(char letter, int16_t value) {
    // The function called gives a null pointer for a value it accepts and the reason as text for
    // one it refuses; the option letter is put in front of that reason, as in "t: ...".
    if (const char* why = refused_option_value(letter, value))
        throw py::value_error(std::string(1, letter) + ": " + why);
}

// A seed as MORVANE_SEED takes one: a whole number from 0 to 65535.
uint16_t seed_bits(const py::int_& seed) {
    // The comparisons are made between Python integers, so a seed of any size is compared exactly.
    // The cast to C++ is reached with a value in 0..65535 and cannot overflow.
    if (seed < py::int_(0) || seed > py::int_(65535))
        throw py::value_error("seed=" + py::str(py::object(seed)).cast<std::string>() +
                              ": not a whole number from 0 to 65535");
    return uint16_t(seed.cast<long>());
}

// The square-layer notice in the caller's terms: the count asked for and the map made of it.
std::string square_warning(int16_t requested, int16_t Side) {
    // For a request of 10 and a Side of 3 this gives "nodes=10 is not a square: the map is 3 x 3
    // (9 nodes)". The singular is there for a request of 2 or 3, which leaves a map of one node.
    const int n = Side * Side;
    return "nodes=" + std::to_string(requested) + " is not a square: the map is " + std::to_string(Side) + " x " +
           std::to_string(Side) + " (" + std::to_string(n) + (n == 1 ? " node)" : " nodes)");
}

char density_letter(const std::string& density) {
    // A string that is empty or longer than one character becomes the zero character, which fails
    // the test below, so the one message covers a wrong length and a wrong letter alike. The cast
    // to unsigned char is needed because toupper is undefined for negative char values.
    const char c = density.size() == 1 ? char(std::toupper(static_cast<unsigned char>(density[0]))) : '\0';
    if (c != 'T' && c != 'C' && c != 'S') throw py::value_error("density: \"" + density + "\" is not one of T, C, S");
    return c;
}

// The keyboard of training from Python: no keys, so training runs to its
// end and every panel closes at once (getch gives Esc, as at the end of
// standard input), except that Ctrl-C reaches the interpreter. Every tenth
// of a second it takes the interpreter lock for a moment to run the signal
// handlers. The clock is read every 1024 steps of a small map, and more
// often as steps grow longer (down to every step), so that a map whose
// steps take milliseconds still sees Ctrl-C within that tenth; a handler that
// raises (KeyboardInterrupt) makes this source give one Ctrl-Q, which stops
// training with nothing written, and leaves the exception for the caller.
class InterpreterKeys final : public KeySource {
public:
    bool kbhit() override {
        // After an interrupt the key counts as waiting until getch() has handed it out, and from
        // then on no key is reported. This test stands first, so that no more signal handlers are
        // run while an exception is already pending in the interpreter.
        if (interrupted_) return !served_;
        if (++calls_ < calls_per_clock_) return false;
        calls_ = 0;
        const auto now = std::chrono::steady_clock::now();
        // Between two reads of the clock: about a hundredth of the period.
        const auto since = now - last_clock_;
        last_clock_ = now;
        if (since > LOOK_PERIOD / 50 && calls_per_clock_ > 1) calls_per_clock_ /= 2;
        if (since < LOOK_PERIOD / 200 && calls_per_clock_ < MOST_CALLS_PER_CLOCK) calls_per_clock_ *= 2;
        // The interpreter lock is asked for at most once per period, since taking it can mean
        // waiting for another Python thread. The period is counted from the last look, and for the
        // first look from the making of this object.
        if (now - last_look_ < LOOK_PERIOD) return false;
        last_look_ = now;
        // The thread that trains gave the interpreter lock up before training began, and
        // PyErr_CheckSignals may be called only with it held. A nonzero result means that a
        // handler raised; the exception stays set in this thread's interpreter state until train()
        // or run_file() throws it on.
        py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) interrupted_ = true;
        return interrupted_;
    }
    int getch() override {
        // Ctrl-Q is given once. Later reads get Esc, so that a panel opened after the stop closes
        // instead of being told to stop again.
        if (interrupted_ && !served_) {
            served_ = true;
            return key::ctrl_q;
        }
        return key::esc;
    }
    bool buffered() const override { return false; }
    // True when a signal handler raised; its exception is set in the interpreter.
    bool interrupted() const { return interrupted_; }
    // Stops training as Ctrl-C does, for an exception already set in the interpreter.
    void interrupt() { interrupted_ = true; }

private:
    static constexpr unsigned MOST_CALLS_PER_CLOCK = 1024;
    static constexpr std::chrono::milliseconds LOOK_PERIOD{100};
    unsigned calls_ = 0;
    unsigned calls_per_clock_ = 1;  // from one, for a map whose first steps are already long
    std::chrono::steady_clock::time_point last_look_ = std::chrono::steady_clock::now();
    // Members are initialised in the order of their declaration, so last_look_ has to stay above
    // this line, which copies it.
    std::chrono::steady_clock::time_point last_clock_ = last_look_;
    // Nothing clears this flag or served_, so one object is good for one run; train() and
    // run_file() each make a new one.
    bool interrupted_ = false;
    bool served_ = false;
};

// Shows nothing and has no panel to wait on: the module trains unseen.
class QuietMonitor final : public Monitor {
public:
    void dibiteraciones(int16_t, int16_t, float) override {}
    void DisplayNet(const Network&) override {}
    void ResetScreen() override {}
};

// Points of a density drawn from rng, row by row (n rows of inputs values,
// components 2.. at 0). Needs no interpreter lock.
std::vector<float> draw_points(RandomSource& rng, char c, py::ssize_t n, py::ssize_t inputs) {
    // A network serves here as scratch space for the pattern generator, and its out0 rows receive
    // the points. The sizes are put into the network before allocate(), which is given just the
    // number of patterns.
    HeldNetwork st;
    st.net.nInputNodes = block_count(inputs, "inputs");
    // value_error is a plain C++ exception that holds text and no Python object, so it can be
    // thrown without the interpreter lock. Both counts are checked before drawpatterns(), so a
    // refused call leaves rng where it stood.
    if (st.net.nInputNodes < 2)
        throw py::value_error(std::string("inputs: synthetic patterns need at least 2 inputs; asked for ") +
                              std::to_string(inputs));
    st.net.nOutputNodes = 1;
    st.allocate(block_count(n, "n"));
    drawpatterns(st.net, rng, c);
    std::vector<float> points;
    // The product is formed in size_t because 16383 * 16383 values, the largest request, would be
    // far beyond the 16 bits the counts are held in.
    points.reserve(size_t(n) * size_t(inputs));
    for (int16_t p = 0; p < st.net.nPatterns; ++p)
        points.insert(points.end(), st.net.out0[p], st.net.out0[p] + st.net.nInputNodes);
    return points;
}

// Kept apart from draw_points() because making a numpy array needs the interpreter lock, which the
// callers give up while drawing. It copies points.size() values, so points must hold exactly n *
// inputs of them, as draw_points() leaves it.
FloatArray points_array(std::vector<float>&& points, py::ssize_t n, py::ssize_t inputs) {
    FloatArray out({n, inputs});
    std::memcpy(out.mutable_data(), points.data(), sizeof(float) * points.size());
    return out;
}

// Passes every call on to the fast engine and notes how many threads the map
// trains on (the engine forgets it at the end of training).
class CountingEngine final : public StepEngine {
public:
    explicit CountingEngine(FastEngine& engine) : engine_(engine) {}
    void begin(Network& net) override {
        engine_.begin(net);
        // Read straight after begin(), while the engine still knows the number. train() takes it
        // from this wrapper once training is over.
        threads = engine_.threads_in_use();
    }
    int16_t present(Network& net, int16_t p) override { return engine_.present(net, p); }
    void update(Network& net, int16_t p, const Square& sq) override { engine_.update(net, p, sq); }
    void sync(Network& net) override { engine_.sync(net); }
    void finish(Network& net) override { engine_.finish(net); }
    int threads = 0;

private:
    // A reference and not an owner: the engine belongs to the Trainer, which keeps it from one run
    // to the next, while this wrapper lives for one run.
    FastEngine& engine_;
};

// The learning-curve record of every iteration handed to a Python callable,
// progress(iteration, eta, mean_distance), with the interpreter lock taken
// for the call; an exception it raises stops training as Ctrl-C does.
class ProgressCalls final : public IterationObserver {
public:
    ProgressCalls(py::object callback, InterpreterKeys& keys) : callback_(std::move(callback)), keys_(keys) {}
    void iteration_done(const Network& net, const Settings& s, int16_t presented) override {
        // The first exception is still set in the interpreter while training winds down. Calling
        // Python again in that state could lose it or confuse the callable, so later iterations
        // are passed over.
        if (keys_.interrupted()) return;
        // A fresh curve for each iteration: the one point added is read and dropped, and nothing
        // piles up over a long run. The figures are worked out before the interpreter lock is
        // taken, so other Python threads can run meanwhile.
        LearningCurve curve;
        record_iteration(curve, net, presented, s.eta0, 0);
        const CurvePoint& c = curve.points.back();
        py::gil_scoped_acquire locked;
        try {
            callback_(int(c.iteration), double(c.eta), c.mean_distance);
        } catch (py::error_already_set& e) {
            // The C++ exception must not pass through the training loop. It is turned back into
            // the interpreter's current error, the keys then offer their one Ctrl-Q, and train()
            // raises the error after the loop has ended. This also holds when the callable fails
            // at the last iteration, because train() asks interrupted() in any case.
            e.restore();
            keys_.interrupt();
        }
    }

private:
    py::object callback_;
    InterpreterKeys& keys_;
};

// The order of these fields matters: the unpickling code builds the struct from a braced list in
// this order, and the pickled tuple follows it too. A new field has to be added in those places
// and in the expected tuple size.
struct TrainResult {
    FloatArray weights;
    FloatArray activations;
    py::array_t<bool> dead;
    py::array_t<int64_t> winners;
    int side = 0;
    int threads = 0;
    int iterations_done = 0;
};

// The settings, the kept M_, the random source and the engine pass from one train() call to the
// next, so the order of calls affects the results. train() and synthetic() hold busy_ while they
// use this state. A thread must not wait for busy_ with the interpreter lock held, because the
// thread that is training holds busy_ and asks for the interpreter lock now and then, and each
// would wait for the other.
class Trainer {
public:
    // The environment is read as a program start reads it, before the options.
    Trainer(const py::int_& t, const py::int_& T, double n, double a) : env_(read_training_environment()) {
        // The range check has to come before refuse_option_value(), which takes 16 bits. A t of
        // 65537 narrowed first would turn into 1 and be accepted.
        const int16_t t1 = count_argument(t, "t", INT16_MIN, INT16_MAX);
        const int16_t t1f = count_argument(T, "T", INT16_MIN, INT16_MAX);
        refuse_option_value('t', t1);
        refuse_option_value('T', t1f);
        s_.T1 = t1;
        s_.T1f = t1f;
        s_.NeighborSize = float(n);
        s_.etaShrink0 = float(a);
    }

    int32_t T1() const { return s_.T1; }

    FloatArray synthetic(const std::string& density, py::ssize_t n, py::ssize_t inputs) {
        const char c = density_letter(density);
        std::vector<float> points;
        {
            // The interpreter lock is given up first and busy_ taken second. At the closing brace
            // they go in the opposite order, so busy_ is free again before this thread waits for
            // the interpreter. The array is made after that, from points no other thread can
            // reach.
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(busy_);
            points = draw_points(rng_, c, n, inputs);
        }
        return points_array(std::move(points), n, inputs);
    }

    TrainResult train(py::handle data, const py::int_& nodes, const py::int_& iterations, double eta0,
                      py::handle weights, std::optional<py::int_> seed, std::optional<int> threads, bool normalize,
                      py::object progress) {
        // The arrays and plain numbers are checked before the trainer is locked, so a call refused
        // for one of them leaves the settings and the random source as they were.
        FloatArray x = checked_matrix(data, "data", "pattern", "input");
        std::optional<FloatArray> w;
        if (!weights.is_none()) w = checked_matrix(weights, "weights", "node", "input");
        if (!std::isfinite(eta0))
            throw py::value_error("eta0: " + std::string(py::str(py::float_(eta0))) + " is not a finite number");
        if (threads && *threads < 1) throw py::value_error("threads: " + std::to_string(*threads) + " is below 1");

        // The run as a record of a run file would give it.
        RunRecord rec;
        // Rows are patterns and columns are inputs. The node count goes into the record as it was
        // asked for; it is made square when the run is set up, so from then on the sizes must be
        // read from net and not from rec or the argument.
        rec.nInputNodes = block_count(x.shape(1), "inputs (columns of data)");
        rec.nIterations = count_argument(iterations, "iterations", INT16_MIN, INT16_MAX);
        rec.nOutputNodes = count_argument(nodes, "nodes", 1, MAX_BLOCK_ELEMENTS);
        rec.nPatterns = block_count(x.shape(0), "patterns (rows of data)");
        rec.eta0 = float(eta0);

        // The square-layer notice comes before the trainer is locked: a
        // warning hook may run any Python, this trainer's train() included.
        {
            // A throwaway network, used to learn whether the count gets rounded and to which side;
            // rec keeps the count asked for. If the caller's filters turn warnings into errors,
            // the call ends here with the trainer untouched.
            Network shape;
            shape.nOutputNodes = rec.nOutputNodes;
            if (square_layer(shape)) {
                // Level 1 from compiled code is the Python line that called train().
                py::module_::import("warnings")
                    .attr("warn")(square_warning(rec.nOutputNodes, shape.Side),
                                  py::module_::import("builtins").attr("UserWarning"), 1);
            }
        }
        // The trainer's state is one caller's at a time; the lock is waited
        // for without the interpreter lock, which training takes now and then.
        std::unique_lock<std::mutex> lock(busy_, std::defer_lock);
        {
            py::gil_scoped_release unlocked;
            // The lock object was declared outside this block, so busy_ stays held to the end of
            // train(), also when an exception leaves it. The interpreter lock is taken back at the
            // brace with busy_ already held, the same order in which training itself takes the
            // two.
            lock.lock();
        }
        HeldNetwork st;
        Network& net = st.net;
        // The value kept from the last run goes in before the set-up, which may depend on it, and
        // the value that comes out is stored in M_ again. It starts at 0 for a new Trainer.
        net.M = M_;
        set_up_run(net, s_, rec);
        // This can be checked only after the set-up, because the final node count is fixed there.
        // With nodes=10 the map is 3 x 3, so weights of 9 rows are right and weights of 10 rows
        // are refused.
        if (w && (w->shape(0) != net.nOutputNodes || w->shape(1) != net.nInputNodes)) {
            throw py::value_error("weights: a " + std::to_string(net.Side) + " x " + std::to_string(net.Side) +
                                  " map of " + std::to_string(net.nInputNodes) + " inputs needs shape (" +
                                  std::to_string(net.nOutputNodes) + ", " + std::to_string(net.nInputNodes) +
                                  "); it has " + shape_text(*w));
        }
        // The run is set up: the panel period it fixed holds for every later one.
        M_ = net.M;
        // Given weights come first and make the seed unused, so it is not even looked at; then
        // comes the seed argument, then the value from the environment read when the Trainer was
        // made. It is worked out here because seed_bits() handles Python integers and needs the
        // interpreter lock.
        const uint16_t seed16 = w ? 0 : seed ? seed_bits(*seed) : random_weights_seed(env_.seed);

        TrainResult r;
        // Declared outside the unlocked block because it is asked after training whether an
        // exception is waiting.
        InterpreterKeys keys;
        {
            py::gil_scoped_release unlocked;
            // From here to the closing brace other Python threads can run. x and w are held by
            // this function and are read here through their data pointers.
            st.allocate(rec.nPatterns);
            // Each row is copied into the network and scaled there, so the caller's array keeps
            // its values. The patterns are scaled only on request, while weights passed in are
            // scaled to unit length in every case.
            for (int16_t p = 0; p < net.nPatterns; ++p) {
                std::memcpy(net.out0[p], x.data(p, 0), sizeof(float) * size_t(net.nInputNodes));
                if (normalize) normalizepattern(net, p);
            }
            if (w) {
                for (int16_t i = 0; i < net.nOutputNodes; ++i) {
                    std::memcpy(net.Weights[i], w->data(i, 0), sizeof(float) * size_t(net.nInputNodes));
                    normalizeweights(net, i);
                }
            } else {
                // The weights are drawn from the trainer's own source, so a later synthetic()
                // call, or a later run, goes on from where this one leaves it.
                randomweights(net, rng_, seed16);
            }
            prepare_training(net, s_);

            // engine_for() may replace the kept engine, which is allowed because busy_ is held.
            // The wrapper made around it notes the thread count for the result.
            CountingEngine engine(engine_for(threads));
            QuietMonitor monitor;
            ProgressCalls calls(progress, keys);
            ::train(net, s_, monitor, keys, engine, progress.is_none() ? nullptr : &calls);
            r.threads = engine.threads;
        }
        // The exception set by the signal handler or by the progress callable is picked up here,
        // now that the interpreter lock is held again. No Result is returned, but the random
        // source stays where the stopped run left it.
        if (keys.interrupted()) throw py::error_already_set();
        // As the program refuses to write such a run's files.
        for (int16_t i = 0; i < net.nOutputNodes; ++i)
            for (int16_t j = 0; j < net.nInputNodes; ++j)
                if (!std::isfinite(net.Weights[i][j]))
                    throw py::value_error(
                        "training diverged (the weights are no longer finite numbers); a smaller eta0 is needed");
        r.side = net.Side;
        r.iterations_done = net.q;
        // This is the node count after squaring, which can be smaller than the nodes argument; the
        // result arrays are sized by it.
        const int16_t nodes_ = net.nOutputNodes, inputs = net.nInputNodes;
        // The results are copied into numpy arrays of their own, because the network's memory ends
        // with this function. The rows are copied one by one, as the network reaches each through
        // its own pointer.
        r.weights = FloatArray({py::ssize_t(nodes_), py::ssize_t(inputs)});
        r.activations = FloatArray({py::ssize_t(net.nPatterns), py::ssize_t(nodes_)});
        r.dead = py::array_t<bool>(py::ssize_t(nodes_));
        r.winners = py::array_t<int64_t>(py::ssize_t(net.nPatterns));
        for (int16_t i = 0; i < nodes_; ++i) {
            std::memcpy(r.weights.mutable_data(i, 0), net.Weights[i], sizeof(float) * size_t(inputs));
            // The network keeps its flag as a float; any value other than zero becomes True.
            r.dead.mutable_at(i) = net.Dead[i] != 0.0f;
        }
        for (int16_t p = 0; p < net.nPatterns; ++p) {
            std::memcpy(r.activations.mutable_data(p, 0), net.out2[p], sizeof(float) * size_t(nodes_));
            r.winners.mutable_at(p) = int64_t(net.Ganadoras[p]);
        }
        return r;
    }

private:
    // Must be called with busy_ held. The engine is kept for the next run as long as the thread
    // count asked for is the same: with 4 from the environment, train(threads=2) followed by
    // train() builds a new engine both times, while two plain calls share one.
    FastEngine& engine_for(const std::optional<int>& threads) {
        const int wanted = threads ? *threads : env_.threads;
        if (!engine_ || wanted != engine_threads_) {
            // The old engine is destroyed before the new one is built, so the two do not exist
            // side by side. If building fails, engine_ stays empty, and the next call tries again
            // whatever engine_threads_ still says.
            engine_.reset();
            engine_ = std::make_unique<FastEngine>(env_.kernel, wanted);
            engine_threads_ = wanted;
        }
        return *engine_;
    }

    TrainingEnvironment env_;
    Settings s_;
    int16_t M_ = 0;
    RandomSource rng_;
    std::unique_ptr<FastEngine> engine_;
    int engine_threads_ = 0;
    std::mutex busy_;
};

// A figure per node as a numpy array of its own.
template <class T, class V>
py::array_t<T> vector_array(const std::vector<V>& values) {
    py::array_t<T> a(py::ssize_t(values.size()));
    for (size_t n = 0; n < values.size(); ++n) a.mutable_at(py::ssize_t(n)) = T(values[n]);
    return a;
}

// dead_known is kept beside the figures because flags that were not given are measured as zeros.
// Without it a count of 0 dead nodes could not be told from an unknown one.
struct QualityResult {
    MapQuality m;
    bool dead_known = false;
    py::array_t<int64_t> winners;
    LabelFigures labels;
};

QualityResult quality(py::handle weights, py::handle data, std::optional<py::int_> side, py::handle dead,
                      bool normalize, std::optional<int> threads, std::optional<std::vector<std::string>> labels) {
    FloatArray w = checked_matrix(weights, "weights", "node", "input");
    FloatArray x = checked_matrix(data, "data", "pattern", "input");
    if (threads && *threads < 1) throw py::value_error("threads: " + std::to_string(*threads) + " is below 1");
    HeldNetwork st;
    Network& net = st.net;
    net.nOutputNodes = block_count(w.shape(0), "nodes (rows of weights)");
    net.nInputNodes = block_count(w.shape(1), "inputs (columns of weights)");
    const int16_t nPatterns = block_count(x.shape(0), "patterns (rows of data)");
    if (x.shape(1) != net.nInputNodes) {
        throw py::value_error("data: patterns of " + std::to_string(x.shape(1)) + " inputs for weights of " +
                              std::to_string(net.nInputNodes));
    }
    // The number of rows is remembered because square_layer() can change nOutputNodes to the
    // square it settles on, while the weights here have to fit the map exactly.
    const int16_t requested = net.nOutputNodes;
    if (side) {
        net.Side = count_argument(*side, "side", 1, MAX_BLOCK_ELEMENTS);
    } else {
        square_layer(net);
        // The true count goes back in, and the test below compares it with the square of the side.
        // Ten rows give side 3, and 9 is not 10, so they are refused here, where train() would
        // have rounded the count with a warning.
        net.nOutputNodes = requested;
    }
    if (long(net.Side) * net.Side != requested) {
        throw py::value_error(
            "weights: " + std::to_string(requested) + " nodes do not make a " +
            (side ? std::to_string(net.Side) + " x " + std::to_string(net.Side) + " map" : std::string("square map")));
    }
    std::optional<py::array_t<bool>> flags;
    if (!dead.is_none()) {
        // As the dead file holds them: booleans, or the numbers 0 and 1. A
        // cast to bool would take any string or number as a flag.
        py::array given;
        try {
            given = py::module_::import("numpy").attr("asarray")(dead);
        } catch (py::error_already_set& e) {
            throw py::type_error(std::string("dead: cannot be read as an array of flags (") + e.what() + ")");
        }
        // The type is checked before the values, so a string such as "False", which would count as
        // true for being non-empty, is turned away here.
        const char kind = given.dtype().kind();
        if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
            throw py::type_error("dead: needs booleans or the numbers 0 and 1; it holds dtype " +
                                 std::string(py::str(given.dtype())));
        if (kind != 'b' &&
            !py::module_::import("numpy").attr("isin")(given, py::make_tuple(0, 1)).attr("all")().cast<bool>())
            throw py::value_error("dead: flags are 0 or 1 (or booleans)");
        // The forced conversion to bool is harmless at this point because the numbers are known to
        // be 0 or 1; without that check 0.5 would quietly become True. An empty array passes the
        // check of values and is refused by its length.
        flags = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(given);
        if (!*flags || flags->ndim() != 1 || flags->shape(0) != requested)
            throw py::value_error("dead: needs " + std::to_string(requested) + " flags, one per node");
    }

    // Read after the arguments have been checked and afresh at each call, so a change of the
    // environment takes effect at the next call. A refused value is thrown as Fatal and reaches
    // Python as a ValueError.
    const TrainingEnvironment env = read_training_environment();
    QualityResult r;
    std::vector<int16_t> winners(size_t(nPatterns), 0);
    {
        py::gil_scoped_release unlocked;
        st.allocate(nPatterns);
        // The weights go in exactly as given, without the scaling that train() applies to starting
        // weights, because trained weights need not have unit length and scaling would change
        // every distance measured below.
        for (int16_t i = 0; i < net.nOutputNodes; ++i) {
            std::memcpy(net.Weights[i], w.data(i, 0), sizeof(float) * size_t(net.nInputNodes));
            net.Dead[i] = flags && flags->data()[i] ? 1.0f : 0.0f;
        }
        for (int16_t p = 0; p < net.nPatterns; ++p) {
            std::memcpy(net.out0[p], x.data(p, 0), sizeof(float) * size_t(net.nInputNodes));
            if (normalize) normalizepattern(net, p);
        }
        // The engine and the network belong to this call alone, so several threads can measure
        // maps at the same time without a lock.
        FastEngine engine(env.kernel, threads ? *threads : env.threads);
        // present_all() has to run first: it fills winners, which measure_map() then reads.
        present_all(net, engine, winners.data());
        r.m = measure_map(net, winners.data(), engine.threads());
    }
    // Tells whether flags were given at all, not whether one of them is set.
    r.dead_known = bool(flags);
    if (labels) {
        if (py::ssize_t(labels->size()) != nPatterns)
            throw py::value_error("labels: needs " + std::to_string(nPatterns) + " labels, one per pattern");
        // The labels are matched to the winners found by measure_map(), so this step has to follow
        // it. The length test above guarantees one label per pattern; an empty list is refused
        // too, since there is at least one pattern.
        r.labels = measure_labels(*labels, r.m.winner, r.m.nodes);
    }
    r.winners = py::array_t<int64_t>(py::ssize_t(nPatterns));
    for (int16_t p = 0; p < nPatterns; ++p) r.winners.mutable_at(p) = winners[p];
    return r;
}

void run_file(const std::string& path, const std::vector<std::string>& options) {
    // A zero byte would end the name or option early and let the rest pass
    // unseen: "a\0b" would open a.
    if (path.find('\0') != std::string::npos) throw py::value_error("path: holds a zero byte");
    for (const std::string& o : options)
        if (o.find('\0') != std::string::npos)
            throw py::value_error("options: \"" + o.substr(0, o.find('\0')) + "...\" holds a zero byte");
    // Laid out as a command line: the program name in front, then the options, and the run file
    // last. The name is needed because argument parsing starts at index 1.
    std::vector<std::string> args{"morvane"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    // The bounds leave out the program name and the path at the end. For ["-t500", "-a0.3"] the
    // list has four entries, and entries 1 and 2 are tested. An option without a dash could
    // otherwise be taken for the run file's name.
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i].empty() || args[i][0] != '-')
            throw py::value_error("options: \"" + args[i] + "\" is not an option (options start with -)");
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not be changed or resized after
    // this loop. The null pointer added below ends the list as C expects and is left out of the
    // count passed to run_program().
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string failure;
    bool interrupted = false;
    // The count is taken before the run and compared after it, so that signals caught earlier in
    // the life of the process are not put down to this run.
    const int signals_before = ending_signals_caught();
    {
        py::gil_scoped_release unlocked;
        // An unseen screen with no keys: every panel closes as at the end of
        // standard input, and the views still draw (MORVANE_SNAPSHOTS keeps
        // them, as in the program).
        auto screen = std::make_unique<Screen>();
        auto own_keys = std::make_unique<InterpreterKeys>();
        // The reference is taken while own_keys still holds the object, because the callback below
        // moves it away and leaves own_keys empty. For the same reason that callback can do its
        // work only once.
        const InterpreterKeys& keys = *own_keys;
        try {
            run_program(int(argv.size() - 1), argv.data(), *screen,
                        [&own_keys](Screen& s, const ScreenSettings& settings) {
                            start_unseen_screen(s, std::move(own_keys), settings);
                        });
        } catch (const Fatal& f) {
            // The message is stored and not thrown at once, because an interrupt takes precedence
            // over it: the checks after the block look for Ctrl-C first and raise the failure
            // last.
            failure = message_text(f.message);
            if (failure.empty()) failure = "the run file stopped with status " + std::to_string(f.status);
        }
        // This has to be read before the brace, where screen and own_keys are destroyed and the
        // reference may lose its object.
        interrupted = keys.interrupted();
    }
    if (interrupted) throw py::error_already_set();
    // Ctrl-C during a write removed the file's temporary, so the write
    // failed and the files stayed as they were: the interrupt is what the
    // caller meets, not the failed write.
    if (ending_signals_caught() != signals_before && PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!failure.empty()) throw py::value_error(failure);
}

}  // namespace

PYBIND11_MODULE(morvane, m) {
    // An environment value the program refuses (MORVANE_SEED, MORVANE_KERNEL,
    // MORVANE_THREADS) stops a call with its message, as it stops the program.
    py::register_exception_translator([](std::exception_ptr p) {
        // Rethrowing is the way to learn the type of the exception. One that is not a Fatal leaves
        // this function again, and pybind11 hands it to the next translator, so other errors keep
        // their usual Python types.
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Fatal& f) {
            PyErr_SetString(PyExc_ValueError, message_text(f.message).c_str());
        }
    });
    m.doc() = R"(Self-organizing maps trained by the morvane program's own trainer.

Results are bit-identical to what the command-line program writes for the
same data and settings: Trainer.train is one run of a run file, with arrays
in place of the pattern and weights files and the result's arrays in place
of the weights, results and dead-node files.

    import numpy as np, morvane
    data = np.loadtxt("sphere.patterns", dtype=np.float32)
    trainer = morvane.Trainer(t=1000, T=5, n=0.5, a=0.2)
    som = trainer.train(data, nodes=16, iterations=50, eta0=0.4, seed=7)
    som.weights, som.activations, som.dead, som.winners, som.side
    q = morvane.quality(som.weights, data, side=som.side, dead=som.dead)

Bad input raises ValueError (shapes, counts, values that are not finite) or
TypeError (arrays that are not of real numbers).
Environment: MORVANE_THREADS, MORVANE_KERNEL and MORVANE_SEED act as in the
program; a Trainer reads them when it is made, as the program reads them at
its start, and quality() and run_file() at every call.)";

    // No constructor is bound, so Python gets a Result from train() or by unpickling. The
    // attributes cannot be assigned, but the arrays behind them are ordinary numpy arrays whose
    // elements can be changed.
    py::class_<TrainResult>(m, "Result", "What one training run leaves: the contents of its three files.")
        .def_readonly("weights", &TrainResult::weights,
                      "(nodes, inputs) float32: the trained weights, as the weights out file holds them.")
        .def_readonly("activations", &TrainResult::activations,
                      "(patterns, nodes) float32: each node's activation at each pattern's last presentation, "
                      "as the results file holds them.")
        .def_readonly("dead", &TrainResult::dead, "(nodes,) bool: nodes never updated in this run.")
        .def_readonly("winners", &TrainResult::winners, "(patterns,) int64: the last winner of every pattern.")
        .def_readonly("side", &TrainResult::side, "Side of the square map: nodes is side * side.")
        .def_readonly("threads", &TrainResult::threads,
                      "Threads the map trained on; 0 when it trained in the reference passes.")
        .def_readonly("iterations_done", &TrainResult::iterations_done,
                      "Whole iterations trained (fewer than asked when eta0 stopped being positive).")
        .def("__repr__",
             [](const TrainResult& r) {
                 return "<morvane.Result " + std::to_string(r.side) + " x " + std::to_string(r.side) + " map, " +
                        std::to_string(r.weights.shape(1)) + " inputs, " + std::to_string(r.winners.shape(0)) +
                        " patterns>";
             })
        .def(py::pickle(
            [](const TrainResult& r) {
                // The seven values stand in the order of the struct's fields, and the loader below
                // takes them by position. A tuple of another size is refused before any element is
                // read.
                return py::make_tuple(r.weights, r.activations, r.dead, r.winners, r.side, r.threads,
                                      r.iterations_done);
            },
            [](const py::tuple& t) {
                if (t.size() != 7) throw py::value_error("not a pickled morvane.Result");
                return TrainResult{t[0].cast<FloatArray>(),
                                   t[1].cast<FloatArray>(),
                                   t[2].cast<py::array_t<bool>>(),
                                   t[3].cast<py::array_t<int64_t>>(),
                                   t[4].cast<int>(),
                                   t[5].cast<int>(),
                                   t[6].cast<int>()};
            }));

    py::class_<Trainer>(m, "Trainer", R"(The trainer with the command-line options.

Trainer(t=1000, T=5, n=0.5, a=0.2) takes the options -t, -T, -n and -a with
their defaults and rules (t and T at least 1). One Trainer is one program
start: the learning time interval T1 starts at t and carries over from one
train() call to the next as from one run of a run file to the next, and the
trainer's random source carries over likewise. It reads MORVANE_SEED,
MORVANE_KERNEL and MORVANE_THREADS once, when it is made.)")
        .def(py::init<const py::int_&, const py::int_&, double, double>(), py::call_guard<CNumbersOnThisThread>(),
             "t"_a = 1000, "T"_a = 5, "n"_a = 0.5, "a"_a = 0.2)
        .def_property_readonly("T1", &Trainer::T1, "The learning time interval the next train() call starts with.")
        .def("train", &Trainer::train, py::call_guard<CNumbersOnThisThread>(), "data"_a, "nodes"_a, "iterations"_a,
             "eta0"_a, "weights"_a = py::none(), "seed"_a = py::none(), "threads"_a = py::none(), "normalize"_a = true,
             "progress"_a = py::none(),
             R"(Trains a map as one run of a run file, and returns a Result.

data: (patterns, inputs) real array; each pattern is scaled to unit length,
    as the program scales a pattern file's, unless normalize is False: the
    program trains on its built-in densities (synthetic()) unscaled.
nodes: node count, 1..16383; made square (10 becomes 3 x 3) with a
    UserWarning that names the map made.
iterations: passes over all patterns (-32768..32767; none below 1).
eta0: initial learning rate (finite).
weights: (nodes, inputs) initial weights, each row scaled to unit length;
    None draws them as RAMDOM does, from the trainer's random source
    reseeded with seed.
seed: integer, 0..65535 as MORVANE_SEED; None: MORVANE_SEED, else
    the clock, as in the program.
threads: the most threads the map may use (None: MORVANE_THREADS, else every
    processor this process may run on).
progress: None, or a callable called after every iteration with the
    iteration (from 0), the learning rate of its last step and the mean
    distance of the patterns to their winners as they were presented (the
    report's learning curve); an exception it raises stops training as
    Ctrl-C does and reaches the caller.

A run file passes weights on through a text file of "%f" values; to repeat
such a chain exactly, pass weights as they read back from that text.
The interpreter lock is released while the map trains; Ctrl-C stops
training within a tenth of a second and raises KeyboardInterrupt.)")
        .def("synthetic", &Trainer::synthetic, py::call_guard<CNumbersOnThisThread>(), "density"_a, "n"_a,
             "inputs"_a = 2,
             R"(n points of density "T", "C" or "S", drawn from the trainer's random
source where it stands, as a run's RAMDOM/T, RAMDOM/C or RAMDOM/S patterns
are drawn after what earlier runs drew. Returns (n, inputs) float32.)");

    m.def(
        "synthetic",
        [](const std::string& density, py::ssize_t n, std::optional<py::int_> seed, py::ssize_t inputs,
           long long skip) {
            // 16383 * 16383 = 268402689 is the number of weights in the largest map, which is as
            // many draws as the use of skip described below can call for. The bound also limits
            // how long the discarding loop can run.
            constexpr long long most = (long long)MAX_BLOCK_ELEMENTS * MAX_BLOCK_ELEMENTS;
            if (skip < 0 || skip > most)
                throw py::value_error("skip: " + std::to_string(skip) + " is outside 0.." + std::to_string(most));
            // A source of its own for each call: the result depends on the arguments alone, and no
            // Trainer's source is moved. Without a seed the source stays in the state its
            // constructor gives it.
            RandomSource rng;
            if (seed) rng.srand(seed_bits(*seed));
            const char c = density_letter(density);
            std::vector<float> points;
            {
                py::gil_scoped_release unlocked;
                // The numbers are drawn and dropped one by one to bring the source to the wanted
                // place. This can take hundreds of millions of draws, so it is done with the
                // interpreter lock released.
                for (long long k = 0; k < skip; ++k) rng.rand();
                points = draw_points(rng, c, n, inputs);
            }
            return points_array(std::move(points), n, inputs);
        },
        py::call_guard<CNumbersOnThisThread>(), "density"_a, "n"_a, "seed"_a = py::none(), "inputs"_a = 2, "skip"_a = 0,
        R"(n points of a built-in density, from the program's random source.

density: "T" (the triangle with corners (0, 1), (1, 1), (0.5, 0)), "C" (the
    cross of the bands 0.25 <= x <= 0.75 and 0.25 <= y <= 0.75) or "S" (the
    unit square), in either case.
Returns (n, inputs) float32: components 0 and 1 hold the point, the others 0.
    The program trains on these points unscaled: pass normalize=False to
    Trainer.train to do the same.
seed: None starts the source as the program starts it; an integer reseeds
    it (0..65535) as random weights seeded with MORVANE_SEED are.
skip: draws to discard first. The first run of a run file draws its
    RAMDOM/T patterns from synthetic("T", n) when its weights come from a
    file, and from synthetic("T", n, seed=s, skip=nodes * inputs) when they
    are RAMDOM with MORVANE_SEED=s (the weights are drawn first).)");

    py::class_<QualityResult>(m, "Quality", "The figures of a trained map, as the map quality report gives them.")
        .def_property_readonly(
            "quantization_error", [](const QualityResult& q) { return q.m.quantization_error; },
            "QE: the mean Euclidean distance of a pattern to its winner.")
        .def_property_readonly(
            "mean_squared_distance", [](const QualityResult& q) { return q.m.mean_squared_distance; },
            "The mean squared distance of a pattern to its winner.")
        .def_property_readonly(
            "topographic_error",
            [](const QualityResult& q) -> py::object {
                // On a map where the error has no meaning the field still holds a number; the flag
                // decides, so that Python sees None and not a misleading 0.
                return q.m.topographic_defined ? py::object(py::float_(q.m.topographic_error)) : py::none();
            },
            "TE: the share of patterns whose nearest and second-nearest nodes are not grid neighbours "
            "(None on a 1 x 1 map).")
        .def_property_readonly(
            "topographic_faults", [](const QualityResult& q) { return q.m.topographic_faults; },
            "How many patterns the topographic error counts.")
        .def_property_readonly(
            "hits", [](const QualityResult& q) { return vector_array<int64_t>(q.m.hits); },
            "(nodes,) int64: the patterns each node wins, node by node (reshape(side, side) for the map).")
        .def_property_readonly(
            "unhit_nodes", [](const QualityResult& q) { return q.m.unhit_nodes; }, "Nodes that win no pattern.")
        .def_property_readonly(
            "umatrix", [](const QualityResult& q) { return vector_array<double>(q.m.umatrix); },
            "(nodes,) float64: each node's mean distance to its grid neighbours (the U-matrix).")
        .def_property_readonly(
            "dead_nodes",
            [](const QualityResult& q) -> py::object {
                return q.dead_known ? py::object(py::int_(q.m.dead_nodes)) : py::none();
            },
            "Nodes flagged dead (None when no dead flags were given).")
        .def_readonly("winners", &QualityResult::winners,
                      "(patterns,) int64: each pattern's winner with the final weights.")
        .def_property_readonly(
            "side", [](const QualityResult& q) { return q.m.side; }, "Side of the map.")
        .def_property_readonly(
            "node_labels",
            [](const QualityResult& q) -> py::object {
                if (!q.labels.has_labels()) return py::none();
                py::list out;
                // A negative entry marks a node without a label; the others are indexes into
                // names. The list has one entry per node, in the order of the nodes.
                for (const int l : q.labels.node_label)
                    out.append(l < 0 ? py::object(py::none()) : py::object(py::str(q.labels.names[l])));
                return out;
            },
            "Per node: the label most of its patterns carry (a tie to the label given first), None for a node "
            "with no labelled pattern; None without labels.")
        .def_property_readonly(
            "label_shares",
            [](const QualityResult& q) -> py::object {
                if (!q.labels.has_labels()) return py::none();
                py::array_t<double> a(py::ssize_t(q.m.nodes));
                // A node that wins 8 patterns, 6 of them with its label, gets 6 / 8 = 0.75. The
                // cast to double prevents an integer division, which would give 0. Nodes without a
                // label are set apart first, which also keeps a node with no hits out of the
                // division.
                for (int n = 0; n < q.m.nodes; ++n)
                    a.mutable_at(n) =
                        q.labels.node_label[n] < 0 ? std::nan("") : double(q.labels.node_majority[n]) / q.m.hits[n];
                return a;
            },
            "(nodes,) float64: the share of each node's patterns that carry its label (NaN where it has none).")
        .def_property_readonly(
            "label_table",
            [](const QualityResult& q) -> py::object {
                if (!q.labels.has_labels()) return py::none();
                py::list out;
                // The four vectors run in parallel: index l means the same label in each. A label
                // carried by 12 patterns, 9 of them on nodes of that label, has a share of 0.75;
                // the division relies on each listed label having at least one pattern.
                for (size_t l = 0; l < q.labels.names.size(); ++l)
                    out.append(py::make_tuple(q.labels.names[l], q.labels.patterns[l], q.labels.nodes_won[l],
                                              double(q.labels.agreeing[l]) / q.labels.patterns[l]));
                return out;
            },
            "Per label, as the report's labels.tsv: (label, patterns, nodes won, share of its patterns on a node "
            "of its label).")
        .def_property_readonly(
            "purity",
            [](const QualityResult& q) -> py::object {
                return q.labels.has_labels() ? py::object(py::float_(q.labels.purity())) : py::none();
            },
            "The share of labelled patterns on a node whose label is theirs; None without labels.")
        .def(
            "__repr__",
            [](const QualityResult& q) {
                // to_string writes six decimals, so an error of 0.25 shows as 0.250000. The flag
                // is asked first, because on a map without a topographic error the number would
                // mean nothing.
                return "<morvane.Quality QE " + std::to_string(q.m.quantization_error) + ", TE " +
                       (q.m.topographic_defined ? std::to_string(q.m.topographic_error) : std::string("undefined")) +
                       ", " + std::to_string(q.m.unhit_nodes) + " of " + std::to_string(q.m.nodes) + " nodes unhit>";
            },
            py::call_guard<CNumbersOnThisThread>())
        .def(py::pickle(
            [](const QualityResult& q) {
                // The state is a tuple of four: the 16 map figures, dead_known, the winners, and
                // the 9 label figures. The loader finds every value by its position, so a field
                // added to one side has to be added at the same place on the other.
                const MapQuality& m = q.m;
                const LabelFigures& l = q.labels;
                return py::make_tuple(
                    py::make_tuple(m.side, m.nodes, m.patterns, m.quantization_error, m.mean_squared_distance,
                                   m.topographic_defined, m.topographic_error, m.topographic_faults, m.hits,
                                   m.unhit_nodes, m.umatrix, m.dead, m.dead_nodes, m.winner, m.winner_d2, m.second),
                    q.dead_known, q.winners,
                    py::make_tuple(l.names, l.patterns, l.nodes_won, l.agreeing, l.node_label, l.node_majority,
                                   l.node_counts, l.labelled, l.agreeing_total));
            },
            [](const py::tuple& t) {
                // Only the outer size is tested here. If an inner tuple is too short, reading the
                // absent index raises Python's own IndexError instead of this message.
                if (t.size() != 4) throw py::value_error("not a pickled morvane.Quality");
                QualityResult q;
                const py::tuple a = t[0].cast<py::tuple>(), l = t[3].cast<py::tuple>();
                // A reference into q, so the assignments below fill the object that is returned.
                // The casts convert each list back element by element and throw when a number does
                // not fit its type, for example a winner beyond 16 bits.
                MapQuality& m = q.m;
                m.side = a[0].cast<int>();
                m.nodes = a[1].cast<int>();
                m.patterns = a[2].cast<int>();
                m.quantization_error = a[3].cast<double>();
                m.mean_squared_distance = a[4].cast<double>();
                m.topographic_defined = a[5].cast<bool>();
                m.topographic_error = a[6].cast<double>();
                m.topographic_faults = a[7].cast<int>();
                m.hits = a[8].cast<std::vector<int>>();
                m.unhit_nodes = a[9].cast<int>();
                m.umatrix = a[10].cast<std::vector<double>>();
                m.dead = a[11].cast<std::vector<uint8_t>>();
                m.dead_nodes = a[12].cast<int>();
                m.winner = a[13].cast<std::vector<int16_t>>();
                m.winner_d2 = a[14].cast<std::vector<float>>();
                m.second = a[15].cast<std::vector<int16_t>>();
                q.dead_known = t[1].cast<bool>();
                q.winners = t[2].cast<py::array_t<int64_t>>();
                LabelFigures& f = q.labels;
                f.names = l[0].cast<std::vector<std::string>>();
                f.patterns = l[1].cast<std::vector<int>>();
                f.nodes_won = l[2].cast<std::vector<int>>();
                f.agreeing = l[3].cast<std::vector<int>>();
                f.node_label = l[4].cast<std::vector<int>>();
                f.node_majority = l[5].cast<std::vector<int>>();
                f.node_counts = l[6].cast<std::vector<std::vector<std::pair<int, int>>>>();
                f.labelled = l[7].cast<int>();
                f.agreeing_total = l[8].cast<int>();
                return q;
            }));

    m.def("quality", &quality, py::call_guard<CNumbersOnThisThread>(), "weights"_a, "data"_a, "side"_a = py::none(),
          "dead"_a = py::none(), "normalize"_a = true, "threads"_a = py::none(), "labels"_a = py::none(),
          R"(The figures of the map quality report (MORVANE_REPORT) for trained weights.

weights: (nodes, inputs), as trained (Result.weights; they are not rescaled).
data: (patterns, inputs), scaled to unit length unless normalize is False,
    as Trainer.train scales them: pass what the map was trained on.
side: the map's side (Result.side); None: the square root of nodes.
dead: (nodes,) flags (Result.dead), for dead_nodes; None leaves it unknown.
labels: one str per pattern ("" for none), as read_patterns gives them: the
    classes on the map of the report (node_labels, label_shares,
    label_table, purity).
Every pattern is presented once with the weights, as the report does after a
run, and a Quality is returned: quantization_error, mean_squared_distance,
topographic_error, topographic_faults, hits, unhit_nodes, umatrix,
dead_nodes, winners.)");

    // Adds the functions on data files and trained maps to this same module object, so that Python
    // finds them beside Trainer and quality().
    add_data_functions(m);
    m.def("run_file", &run_file, py::call_guard<CNumbersOnThisThread>(), "path"_a,
          "options"_a = std::vector<std::string>(),
          R"(Runs a whole run file as the program does with MORVANE_DISPLAY=headless
and standard input at its end: every run trains to its end and every control
panel closes at once. options are the command-line options before the run
file name, e.g. ["-t500", "-a0.3"]. Names in the run file are relative to the
current folder. Notices go to standard error as the program's do; a fatal
error raises ValueError with the program's message. Ctrl-C stops the run
file as Ctrl-Q does (the current run's files are not written) and raises
KeyboardInterrupt.)");
}
