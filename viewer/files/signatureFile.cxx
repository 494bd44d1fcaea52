/*
 * Writes trained classes as lines of words and reads them back under strict checks, and converts
 * between such a set and the classifier's options for an image. Reading runs head, channels,
 * classes in that order, because the channel count sizes each mean and covariance, and the rule
 * and reject level decide whether a covariance must factor. The three steps share one
 * signatureReader, which holds the current line and the caller's error string. Saving passes its
 * own text through the same parser before a file is written.
 */
#include "viewer/files/signatureFile.h"

#include <math.h>

#include <algorithm>
#include <new>

#include <Eigen/Dense>

#include "viewer/files/textLines.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/selectionMarks.h"

namespace {

const char* const magic = "bivhist-signatures";
// The largest set, 255 classes over 64 channels, takes about 27 MB.
const size_t largestFile = 40u << 20;
// The order must match classifyRule's values: reading casts a position here to the enum, and
// writing indexes by it.
const char* const ruleWords[] = {"minimum-distance", "mahalanobis", "maximum-likelihood"};

// Minimum distance without a reject level does not need the covariance factored, so a singular one
// is accepted there.
bool usesCovariance(const signatureSet& set) {
  return set.rule != minimumDistance || (set.rejectLevel > 0 && set.rejectLevel < 1);
}

// The reader's state: the lines, and what goes wrong where.
struct signatureReader {
  lineReader at;
  // This is the caller's string, so it must outlive the reader.
  std::string& error;

  // Returns false so that a check can report and leave in one statement.
  bool fail(const std::string& why) {
    error = at.where() + ": " + why;
    return false;
  }
  // The next line, which must begin with `key`; "the file ends" otherwise.
  bool expect(const char* key, const std::string& form) {
    // next() succeeds only with at least one word, so words[0] exists once this test is passed.
    if (!at.next()) {
      error = "the file ends where '" + std::string(key) + "' was to come: it was cut short";
      return false;
    }
    if (at.words[0] != key) return fail("'" + at.words[0] + "' where " + form + " was to come");
    return true;
  }
  // `n` finite numbers after the line's first word.
  bool numbers(size_t n, std::vector<double>& out, const std::string& what) {
    // The key counts as a word: over 3 channels, a mean line has 4 words.
    if (at.words.size() != n + 1)
      return fail(what + " has " + std::to_string(at.words.size() - 1) + " numbers where " +
                  std::to_string(n) + " belong");
    out.resize(n);
    for (size_t i = 0; i < n; i++) {
      if (!parseDouble(at.words[i + 1], out[i])) return fail(what + ": '" + at.words[i + 1] + "' is not a number");
      // parseDouble takes "inf" and "nan" as numbers, so they have to be refused separately.
      if (!isfinite(out[i])) return fail(what + " holds " + at.words[i + 1] + ", not a finite number");
    }
    return true;
  }
};

bool readHead(signatureReader& r, signatureSet& set) {
  lineReader& at = r.at;
  // An empty text ends here too, as one that does not begin with the magic word.
  if (!at.next() || at.words[0] != magic) {
    r.error = "it is not a signatures file: it does not begin with '" + std::string(magic) + "'";
    return false;
  }
  long long version;
  if (at.words.size() != 2 || !parseCount(at.words[1], 1, 1000000, version))
    return r.fail("no version number after '" + std::string(magic) + "'");
  // Tested before the lines that follow, so a newer file is reported by its version and not by the
  // first line that looks strange.
  if (version > signatureFormatVersion) {
    r.error = "it holds signatures of version " + std::to_string(version) +
              ", and this program reads versions up to " + std::to_string(signatureFormatVersion);
    return false;
  }
  if (!r.expect("method", "'method RULE'")) return false;
  // A wrong number of words gives the same end pointer as an unknown rule, so one message serves
  // both.
  const char* const* rule =
      at.words.size() == 2 ? std::find(ruleWords, ruleWords + 3, at.words[1]) : ruleWords + 3;
  if (rule == ruleWords + 3)
    return r.fail("a method is 'method minimum-distance', 'method mahalanobis' or 'method maximum-likelihood'");
  set.rule = (classifyRule)(rule - ruleWords);
  if (!r.expect("reject", "'reject LEVEL'")) return false;
  if (at.words.size() != 2) return r.fail("a reject level is 'reject none' or 'reject LEVEL'");
  if (at.words[1] == "none") {
    // Zero stands for no reject level in memory, and the file spells it "none"; a written 0 or 1
    // is refused. The negated range test also catches "nan", for which both comparisons are false.
    set.rejectLevel = 0;
  } else if (!parseDouble(at.words[1], set.rejectLevel) ||
             !(set.rejectLevel > 0 && set.rejectLevel < 1)) {
    return r.fail("the reject level '" + at.words[1] + "' is not 'none' or a number between 0 and 1");
  }
  return true;
}

// The order of the channel lines is kept, since it is the order of the numbers in each mean and
// covariance row.
bool readChannels(signatureReader& r, signatureSet& set) {
  lineReader& at = r.at;
  long long count;
  if (!r.expect("channels", "'channels COUNT'")) return false;
  if (at.words.size() != 2 || !parseCount(at.words[1], 1, mostSignatureChannels, count))
    return r.fail("a channel count is 'channels COUNT', 1 to " + std::to_string(mostSignatureChannels));
  for (long long k = 0; k < count; k++) {
    if (!at.next()) {
      r.error = "the file ends within the channels: it was cut short";
      return false;
    }
    long long number;
    if (at.words[0] != "channel")
      return r.fail("the channels line counts " + std::to_string(count) + " channels, and " +
                    std::to_string(k) + " channel lines come before this");
    // The upper limit lets the number fit an int, to which it is cast below.
    if (at.words.size() < 2 || !parseCount(at.words[1], 0, 1 << 30, number))
      return r.fail("a channel is 'channel NUMBER NAME', the number from 0 and the name if it had one");
    if (std::count(set.channels.begin(), set.channels.end(), (int)number))
      return r.fail("channel " + std::to_string(number) + " is listed twice");
    // Taking the rest of the line, not a third word, keeps spaces within a name. With no name
    // there, rest() gives "", which stands for an unnamed channel.
    std::string name;
    if (!unescapedName(at.rest(2), name))
      return r.fail("the name has a backslash that escapes nothing this format knows");
    set.channels.push_back((int)number);
    set.names.push_back(name);
  }
  return true;
}

// Called with the 'class' line already read into `r.at`; it reads the mean line and one row line
// per channel after it. The class joins the set only once each check has passed.
bool readClass(signatureReader& r, signatureSet& set) {
  lineReader& at = r.at;
  const size_t k = set.channels.size();
  long long value;
  if (at.words.size() != 2 || !parseCount(at.words[1], 1, 255, value))
    return r.fail("a class is 'class COLOUR', the mark colour 1 to 255");
  for (const trainedClass& c : set.classes)
    if (c.value == value) return r.fail("class " + std::to_string(value) + " comes twice");
  // The covariance is k x k numbers, row after row.
  trainedClass c{(int)value, {}, std::vector<double>(k * k)};
  const std::string name = "class " + std::to_string(value);
  if (!r.expect("mean", "the class's 'mean' line")) return false;
  if (!r.numbers(k, c.mean, name + "'s mean")) return false;
  std::vector<double> row;
  for (size_t i = 0; i < k; i++) {
    if (!r.expect("row", "row " + std::to_string(i + 1) + " of " + name + "'s covariance")) return false;
    if (!r.numbers(k, row, "row " + std::to_string(i + 1) + " of " + name + "'s covariance")) return false;
    // Row i starts at i * k: over 3 channels, the second row fills elements 3 to 5.
    std::copy(row.begin(), row.end(), c.covariance.begin() + i * k);
  }
  // Each pair across the diagonal is compared once. Exact equality is fair because the numbers are
  // written with enough digits to read back unchanged. The factoring below could not find a
  // mismatch, as Eigen's LLT reads only the lower triangle by default.
  for (size_t i = 0; i < k; i++)
    for (size_t j = 0; j < i; j++)
      if (c.covariance[i * k + j] != c.covariance[j * k + i])
        return r.fail(name + "'s covariance is not symmetric (row " + std::to_string(i + 1) +
                      ", column " + std::to_string(j + 1) + ")");
  // What the classifier does with it: a matrix it cannot factor would fail
  // there, image after image.
  if (usesCovariance(set)) {
    // Eigen maps the numbers column by column while they are stored by rows; the symmetry checked
    // above makes both the same matrix.
    const Eigen::MatrixXd cov = Eigen::Map<const Eigen::MatrixXd>(c.covariance.data(), k, k);
    Eigen::LLT<Eigen::MatrixXd> llt(cov);
    if (llt.info() != Eigen::Success)
      return r.fail(name + "'s covariance is not positive definite, which the " +
                    ruleWords[set.rule] + " method" +
                    (set.rule == minimumDistance ? "'s reject level" : "") + " needs");
  }
  set.classes.push_back(std::move(c));
  return true;
}

// The count is declared ahead and checked twice: a class too many is refused before its numbers
// are read, and one too few is found at the end line.
bool readClasses(signatureReader& r, signatureSet& set) {
  lineReader& at = r.at;
  long long count;
  if (!r.expect("classes", "'classes COUNT'")) return false;
  if (at.words.size() != 2 || !parseCount(at.words[1], 1, 255, count))
    return r.fail("a class count is 'classes COUNT', 1 to 255");
  while (at.next()) {
    // An 'end' with further words is no end line and is refused below as an unknown line.
    if (at.words[0] == "end" && at.words.size() == 1) {
      if ((long long)set.classes.size() != count)
        return r.fail("the classes line counts " + std::to_string(count) + " classes, and " +
                      std::to_string(set.classes.size()) + " come before the end");
      return true;
    }
    if (at.words[0] != "class") return r.fail("'" + at.words[0] + "' is not a line this version knows");
    if ((long long)set.classes.size() == count)
      return r.fail("a class past the " + std::to_string(count) + " the classes line counts");
    if (!readClass(r, set)) return false;
  }
  // Running out of lines is an error even when the count has been reached, since only the end line
  // shows that the text is whole.
  r.error = "the file has no end line: it was cut short";
  return false;
}

}  // namespace

// Does not check the set; saveSignaturesFile does that by parsing the result. A reject level
// outside the open range 0 to 1 is written as "none", while 0.05 becomes 0.050000000000000003,
// which reads back as the same double.
std::string signaturesText(const signatureSet& set) {
  std::string text = std::string(magic) + " " + std::to_string(signatureFormatVersion) + "\n";
  text += "method " + std::string(ruleWords[set.rule]) + "\n";
  text += "reject " + (set.rejectLevel > 0 && set.rejectLevel < 1 ? exactNumber(set.rejectLevel) : "none") + "\n";
  text += "channels " + std::to_string(set.channels.size()) + "\n";
  for (size_t i = 0; i < set.channels.size(); i++) {
    // `names` may be shorter than `channels`; those past its end count as unnamed.
    const std::string name = i < set.names.size() ? set.names[i] : "";
    text += "channel " + std::to_string(set.channels[i]) + (name.empty() ? "" : " " + escapedName(name)) + "\n";
  }
  const size_t k = set.channels.size();
  text += "classes " + std::to_string(set.classes.size()) + "\n";
  for (const trainedClass& c : set.classes) {
    // Within a class each line is ended by the one that follows it, so the last row needs its own
    // line break after the loop.
    text += "class " + std::to_string(c.value) + "\nmean";
    for (double m : c.mean) text += " " + exactNumber(m);
    for (size_t i = 0; i < k; i++) {
      text += "\nrow";
      for (size_t j = 0; j < k; j++) text += " " + exactNumber(c.covariance[i * k + j]);
    }
    text += "\n";
  }
  return text + "end\n";
}

bool saveSignaturesFile(const char* path, const signatureSet& set, std::string& error) {
  // What the reader would refuse is not written: a set must come back.
  signatureSet back;
  const std::string text = signaturesText(set);
  // This stops, for example, a set without classes, a mean that is not finite or a channel listed
  // twice before the file at `path` is touched.
  if (!parseSignatures(text, back, error)) {
    error = "the signatures cannot be written so as to read back: " + error;
    return false;
  }
  return writeTextFile(path, text, error);
}

bool parseSignatures(const std::string& text, signatureSet& set, std::string& error) {
  signatureReader r{lineReader(text), error};
  // Parsing fills a local set, so the caller's is unchanged on failure.
  signatureSet read;
  if (!readHead(r, read) || !readChannels(r, read) || !readClasses(r, read)) return false;
  // Blank lines and '#' comments may still follow the end line, because next() passes over them.
  if (r.at.next()) return r.fail("text after the end line");
  set = std::move(read);
  return true;
}

bool loadSignaturesFile(const char* path, signatureSet& set, std::string& error) {
  std::string text;
  bool tooLarge;
  if (!readBoundedText(path, largestFile, text, tooLarge, error)) {
    // readBoundedText sets no error for a file that is too large, so the message is given here.
    if (tooLarge) error = "it is larger than any set of 255 classes over 64 channels";
    return false;
  }
  // Parsing copies the text into a stream and sizes the matrices by the file's channel count;
  // running out of memory there becomes an ordinary error.
  try {
    return parseSignatures(text, set, error);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory to read it";
    return false;
  }
}

signatureSet signaturesOf(const std::vector<trainedClass>& classes, const classifyOptions& options,
                          const channelImage& image) {
  signatureSet set;
  set.rule = options.rule;
  // Levels outside the open range 0 to 1 all become 0, the one form of "none" that parsing yields
  // too.
  set.rejectLevel = options.rejectLevel > 0 && options.rejectLevel < 1 ? options.rejectLevel : 0;
  set.channels = options.channels;
  for (int c : options.channels) set.names.push_back(image.channelName(c));
  set.classes = classes;
  return set;
}

// Resolves the channels in the set's order, which the means and covariances rely on. On failure
// `options` is already changed: it holds the set's rule and level and the channels matched so far.
bool signatureOptions(const signatureSet& set, const channelImage& image,
                      classifyOptions& options, std::string& error) {
  options.rule = set.rule;
  options.rejectLevel = set.rejectLevel;
  options.channels.clear();
  for (size_t i = 0; i < set.channels.size(); i++) {
    const std::string name = i < set.names.size() ? set.names[i] : "";
    const int c = channelNamed(image, set.channels[i], name);
    if (c < 0) {
      error = "the image has no " + channelNamedTitle(set.channels[i], name) +
              ", which the signatures are over";
      return false;
    }
    // Two entries may lead to one channel, such as a named one found at 2 and an unnamed one
    // numbered 2. Taking it twice would feed the same values to two places of the mean.
    const auto same = std::find(options.channels.begin(), options.channels.end(), c);
    if (same != options.channels.end()) {
      // Both channel lists grow in step, so a position in one is valid in the other.
      const size_t j = same - options.channels.begin();
      error = "the image's channel " + std::to_string(c) + " stands for both " +
              channelNamedTitle(set.channels[j], set.names[j]) + " and " +
              channelNamedTitle(set.channels[i], name) + " of the signatures";
      return false;
    }
    options.channels.push_back(c);
  }
  return true;
}
