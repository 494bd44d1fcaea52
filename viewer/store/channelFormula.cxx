#include "viewer/store/channelFormula.h"

#include <ctype.h>
#include <math.h>
#include <omp.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <new>

#include <muParser.h>

#include "viewer/store/pixelBands.h"
#include "viewer/store/viewerIO.h"

namespace {

// Pixels a thread evaluates at a time: muParser's bulk call costs some
// microseconds of its own, and a chunk's doubles should stay in the core's
// cache (a chunk of two channels and its results: 384 KB).
const size_t chunkPixels = 16384;
// A channel's name is its expression, up to here: a menu item or a column
// header thousands of characters wide helps nobody.
const size_t longestName = 200;

bool isChannelNumberName(const std::string& name) {
  return name.size() > 1 && name[0] == 'c' &&
         std::all_of(name.begin() + 1, name.end(), [](char d) { return isdigit((unsigned char)d); });
}

// A name muParser takes for a variable: its letters, digits and '_', not
// starting with a digit, and not too long.
bool isVariableName(const std::string& name) {
  if (name.empty() || name.size() >= (size_t)mu::MaxLenIdentifier ||
      isdigit((unsigned char)name[0]))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char d) { return isalnum((unsigned char)d) || d == '_'; });
}

// muParser's "=" and "+=", ... assign to a variable: "c0 = 5" would give a
// channel of 5s where a comparison was meant. The place of the first one.
int assignmentAt(const std::string& text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '=') continue;
    const char before = i ? text[i - 1] : ' ', after = i + 1 < text.size() ? text[i + 1] : ' ';
    if (after == '=') {
      i++;  // "==", whatever comes before
      continue;
    }
    if (before == '<' || before == '>' || before == '!') continue;
    return (int)(i && strchr("+-*/", before) ? i - 1 : i);
  }
  return -1;
}

std::string trimmed(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && isspace((unsigned char)text[from])) from++;
  while (to > from && isspace((unsigned char)text[to - 1])) to--;
  return text.substr(from, to - from);
}

// Debian's muParser runs a bulk evaluation on OpenMP threads of its own.
// Here each of our threads takes whole bands, so each evaluates alone:
// otherwise every one of them would start a team as large as the machine.
class evaluatingAlone {
public:
  evaluatingAlone() : before(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~evaluatingAlone() { omp_set_num_threads(before); }

private:
  int before;
};

// One thread's parser, reading the doubles of its own chunk.
struct formulaWorker {
  mu::Parser parser;
  std::vector<double> inputs;   // chunkPixels a channel read
  std::vector<double> results;  // chunkPixels
  std::vector<unsigned char> missing;
  formulaCounts counts;
};

template <class T>
void readChunk(const channelImage& image, int channel, const std::vector<T>& samples, size_t from,
               size_t n, double* to, unsigned char* missing) {
  const T* s = samples.data() + from;
  const bool noData = image.hasNoData(channel);
  if (std::is_integral<T>::value && !noData) {
    for (size_t i = 0; i < n; i++) to[i] = (double)s[i];
    return;
  }
  for (size_t i = 0; i < n; i++) {
    const double v = (double)s[i];
    to[i] = v;
    missing[i] |= isnan(v) || (noData && image.isNoData(channel, v));
  }
}

void storeChunk(const formulaWorker& w, size_t n, float* out, formulaCounts& counts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < n; i++) {
    const double r = w.results[i];
    if (w.missing[i]) {
      out[i] = nan, counts.noData++;
      continue;
    }
    // A double beyond a float's range has no float to convert to: it is
    // made the infinity of its sign, as rounding to nearest would, from
    // halfway past the largest float on.
    const bool beyond = isfinite(r) && fabs(r) >= 0x1.ffffffp127;
    out[i] = beyond ? (float)copysign(HUGE_VAL, r) : (float)r;
    counts.notFinite += !isfinite(r);
    counts.beyondFloat += beyond;
  }
}

}  // namespace

std::vector<std::pair<std::string, int>> channelVariables(const channelImage& image) {
  std::vector<std::pair<std::string, int>> variables;
  for (int c = 0; c < image.channelCount(); c++) variables.push_back({"c" + std::to_string(c), c});
  // A name two channels share, or one muParser keeps for its constants and
  // functions ("sin", "min"), names neither.
  mu::Parser reference;
  std::map<std::string, int> uses;
  for (int c = 0; c < image.channelCount(); c++) uses[image.channelName(c)]++;
  for (int c = 0; c < image.channelCount(); c++) {
    const std::string name = image.channelName(c);
    if (!isVariableName(name) || isChannelNumberName(name) || uses[name] > 1 ||
        reference.GetConst().count(name) || reference.GetFunDef().count(name))
      continue;
    variables.push_back({name, c});
  }
  return variables;
}

std::string channelsOffered(const channelImage& image) {
  if (image.channelCount() == 0) return "This image has no channels.";
  std::string text = image.channelCount() == 1 ? "This image has one channel, c0"
                                               : "This image has channels c0 to c" +
                                                     std::to_string(image.channelCount() - 1);
  std::string named;
  int shown = 0;
  for (const auto& [name, channel] : channelVariables(image)) {
    if (isChannelNumberName(name)) continue;
    if (++shown > 8) {
      named += ", ...";
      break;
    }
    named += (named.empty() ? "" : ", ") + name;
  }
  return text + (named.empty() ? "." : "; by name " + named + ".");
}

bool channelFormula::compile(const channelImage& image, const std::string& expression) {
  text = expression, used.clear(), variables.clear();
  error.clear(), errorAt = -1, errorLength = 0;
  const int assignment = assignmentAt(text);
  if (assignment >= 0) {
    errorAt = assignment, errorLength = text[assignment] == '=' ? 1 : 2;
    error = "An assignment (" + text.substr(assignment, errorLength) + ") at position " +
            std::to_string(assignment) + " cannot make a channel; compare with ==.";
    return false;
  }
  const std::vector<std::pair<std::string, int>> offered = channelVariables(image);
  double unused = 0;
  mu::Parser parser;
  try {
    for (const auto& v : offered) parser.DefineVar(v.first, &unused);
    parser.SetExpr(text);
    parser.Eval();  // reads it: muParser finds most faults here
    if (parser.GetNumResults() != 1) {
      error = "The expression gives " + std::to_string(parser.GetNumResults()) +
              " values, separated by commas; a channel takes one.";
      return false;
    }
  } catch (const mu::ParserError& e) {
    error = e.GetMsg();
    // muParser points one past the end for what the end lacks.
    errorAt = std::min<int>(e.GetPos(), (int)text.size());
    errorLength = std::min<int>(std::max<int>(1, (int)e.GetToken().size()), (int)text.size() - errorAt);
    if (errorAt >= 0 && error.find("position") == std::string::npos)
      error += " (at position " + std::to_string(errorAt) + ")";
    // A name it does not know, rather than a number it cannot read ("1e999").
    const std::string token = e.GetToken();
    if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN && !token.empty() &&
        (isalpha((unsigned char)token[0]) || token[0] == '_'))
      error += " " + channelsOffered(image);
    return false;
  }
  std::map<int, int> slot;  // channel: its place in `used`
  for (const auto& v : parser.GetUsedVar()) {
    for (const auto& o : offered) {
      if (o.first != v.first) continue;
      if (!slot.count(o.second)) slot[o.second] = 0;
      variables.push_back({o.first, o.second});
    }
  }
  for (auto& [channel, place] : slot) place = (int)used.size(), used.push_back(channel);
  for (auto& v : variables) v.second = slot[v.second];
  return true;
}

double channelFormula::bytesNeeded(const channelImage& image, unsigned threads) const {
  const double perThread = (double)chunkPixels * (8.0 * (used.size() + 1) + 1);
  return 4.0 * image.pixelCount() + std::max(threads, 1u) * perThread;
}

void channelFormula::evaluate(const channelImage& image, std::vector<float>& samples,
                              unsigned threads, formulaCounts& counts) const {
  const size_t pixels = image.pixelCount();
  pixelBands bands(pixels, threads, chunkPixels);
  // Made here, before any thread starts, each reading its own buffers.
  std::vector<std::unique_ptr<formulaWorker>> workers;
  for (unsigned t = 0; t < bands.workers; t++) {
    workers.emplace_back(new formulaWorker);
    formulaWorker& w = *workers.back();
    w.inputs.resize(chunkPixels * used.size());
    w.results.resize(chunkPixels);
    w.missing.resize(chunkPixels);
    for (const auto& [name, place] : variables)
      w.parser.DefineVar(name, w.inputs.data() + place * chunkPixels);
    w.parser.SetExpr(text);
  }
  std::atomic<unsigned> nextWorker(0);
  runOnThreads(bands.workers, [&] {
    formulaWorker& w = *workers[nextWorker++];
    evaluatingAlone alone;
    size_t from, to, band;
    while (bands.take(from, to, band)) {
      for (size_t start = from; start < to; start += chunkPixels) {
        const size_t n = std::min(chunkPixels, to - start);
        std::fill(w.missing.begin(), w.missing.begin() + n, 0);
        for (size_t k = 0; k < used.size(); k++)
          std::visit([&](const auto& s) {
            readChunk(image, used[k], s, start, n, w.inputs.data() + k * chunkPixels, w.missing.data());
          }, image.channels[used[k]]);
        w.parser.Eval(w.results.data(), (int)n);
        storeChunk(w, n, samples.data() + start, w.counts);
      }
    }
  });
  counts = formulaCounts();
  for (const auto& w : workers) {
    counts.noData += w->counts.noData;
    counts.notFinite += w->counts.notFinite;
    counts.beyondFloat += w->counts.beyondFloat;
  }
}

bool addFormulaChannel(viewerIO& io, const std::string& expression, const memorySources& memory,
                       channelFormula& formula, std::string& refusal, formulaCounts& counts) {
  if (!formula.compile(io.image, expression)) {
    refusal = formula.error;
    return false;
  }
  std::string shortfall;
  if (!memoryFits(formula.bytesNeeded(io.image, io.threads), memory, shortfall)) {
    refusal = "The new channel needs " + shortfall + ".";
    return false;
  }
  std::string name = trimmed(expression);
  if (name.size() > longestName) name = name.substr(0, longestName) + "...";
  try {
    std::vector<float> samples = zerosFaultedInParallel<float>(io.image.pixelCount(), io.threads);
    formula.evaluate(io.image, samples, io.threads, counts);
    io.addChannel(std::move(samples), name);
  } catch (const std::bad_alloc&) {
    refusal = "There is not enough memory for the new channel.";
    return false;
  } catch (const mu::ParserError& e) {
    // Read once already without fault: not expected, but told, not fatal.
    refusal = e.GetMsg();
    return false;
  }
  return true;
}

std::string formulaReport(int channel, const std::string& name, const formulaCounts& counts) {
  std::string text = "Channel " + std::to_string(channel) + " added: " + name + ".";
  if (counts.noData)
    text += " " + std::to_string(counts.noData) + " pixels NaN: no data in a channel it reads.";
  if (counts.notFinite)
    text += " " + std::to_string(counts.notFinite) +
            " pixels not finite (a division by zero, a NaN of the arithmetic).";
  if (counts.beyondFloat)
    text += " " + std::to_string(counts.beyondFloat) + " pixels beyond a 32-bit float: infinite.";
  return text;
}
