/*
 * Compares two renderings of one frame draw by draw and reports how many pixels differ after each
 * draw and which draw is the first to make a difference. The pictures come either from two folders
 * of numbered PNG files or from two replays of one trace run side by side; both ways count through
 * addDrawComparison, so the results read alike. compareCommand takes the folder way: it lists both
 * folders, compares them, checks for an interrupt, writes one difference picture if asked, and
 * prints the report. Both report functions read the last draw's count, so at least one draw must
 * have been compared.
 */
#include "tools/replay/compare.h"

#include "tools/capture/image.h"
#include "tools/cli/console.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/output_file.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace inspect {

namespace {

// The one number in a file name (its digits, no sign); false for none or two.
bool drawOfName(const std::string& name, size_t* draw) {
    size_t digits = 0, runs = 0;
    uint64_t value = 0;
    bool inRun = false;
    for (const char c : name) {
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
            // Only the first digit of a run starts a new one: "draw12" has one run, "a1b2" has
            // two.
            runs += inRun ? 0 : 1;
            value = value * 10 + (uint64_t)(c - '0');
            // At most nine digits in the whole name, leading zeros included, which keeps the value
            // below 10^9 and so within a 32-bit size_t.
            if (++digits > 9) {
                return false;
            }
        }
        inRun = digit;
    }
    *draw = (size_t)value;
    // *draw has been written even when this is false, so a caller must look at the result first.
    return runs == 1;
}

// Adds the next draw's comparison to *difference; firstDiffering stays at
// differing.size() until a draw differs.
void addDrawComparison(const ImageComparison& same, StepsDifference* difference) {
    // Taken before the push, which changes the size it compares with. With counts 0, 0, 5
    // firstDiffering goes 1, 2 and then stays 2, the index of the draw with 5.
    const bool noneYet = difference->firstDiffering == difference->differing.size();
    difference->differing.push_back(same.pixels - same.identical);
    if (noneYet && difference->differing.back() == 0) {
        difference->firstDiffering = difference->differing.size();
    }
}

// Gives the exit status for trouble, so that a caller can report and leave in one statement.
int refuse(const std::string& message) {
    say(message);
    return 2;
}

} // namespace

// Drops the top byte of each pixel and stores the rest as red, green, blue: 0xff102030 becomes the
// bytes 10 20 30 (hex).
Image toImage(const Picture& picture) {
    Image image;
    image.width = picture.width;
    image.height = picture.height;
    image.rgb.resize(picture.argb.size() * 3);
    for (size_t i = 0; i < picture.argb.size(); i++) {
        image.rgb[i * 3] = (uint8_t)(picture.argb[i] >> 16);
        image.rgb[i * 3 + 1] = (uint8_t)(picture.argb[i] >> 8);
        image.rgb[i * 3 + 2] = (uint8_t)picture.argb[i];
    }
    return image;
}

// Collects the pictures by the number in their names and accepts them only as an unbroken run from
// 0, so that an index into steps->pictures is the draw number. On failure *steps may be partly
// filled.
bool listStepFolder(const std::string& folder, StepFolder* steps, std::string* error) {
    namespace fs = std::filesystem;
    *steps = StepFolder();
    steps->folder = folder;
    std::error_code failure;
    fs::directory_iterator it(folder, failure);
    if (failure) {
        *error = folder + ": not a folder that can be read (" + failure.message() + ")";
        return false;
    }
    // Ordered by number, not by name, since a folder is listed in no particular order and "10"
    // would sort before "2" as text.
    std::map<size_t, std::string> byDraw;
    for (; it != fs::directory_iterator(); it.increment(failure)) {
        const fs::path& path = it->path();
        size_t draw = 0;
        // Files that are not step pictures are passed over without an error; the extension must be
        // in lower case.
        if (path.extension() != ".png" || !drawOfName(path.stem().string(), &draw)) {
            continue;
        }
        // Different spellings can give the same number, as "1.png" and "01.png" do; the folder is
        // then refused instead of one being picked.
        auto [at, fresh] = byDraw.emplace(draw, path.string());
        if (!fresh) {
            *error = folder + ": draw " + std::to_string(draw) + " twice (" +
                     fs::path(at->second).filename().string() + " and " + path.filename().string() +
                     ")";
            return false;
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop ends as if the
    // folder were finished; only this check tells the two apart.
    if (failure) {
        *error = folder + ": could not be read to its end (" + failure.message() + ")";
        return false;
    }
    if (byDraw.empty()) {
        *error = folder + ": no step pictures (PNG files numbered by draw, as steps writes them)";
        return false;
    }
    for (const auto& [draw, path] : byDraw) {
        // The keys come in rising order, so the first mismatch is a gap: with draws 0, 1 and 3,
        // two pictures are stored when 3 arrives, and draw 2 is named as absent.
        if (draw != steps->pictures.size()) {
            *error = folder + ": no picture of draw " + std::to_string(steps->pictures.size()) +
                     " (the draws go from 0 without a gap)";
            return false;
        }
        steps->pictures.push_back(path);
    }
    return true;
}

// Returns true on an interrupt as well, with only the draws compared so far in *difference,
// possibly none. The caller must check interruptSignal before using the result.
bool compareStepFolders(const StepFolder& first, const StepFolder& second,
                        StepsDifference* difference, std::string* error) {
    *difference = StepsDifference();
    if (first.pictures.size() != second.pictures.size()) {
        *error = "the folders hold " + std::to_string(first.pictures.size()) + " and " +
                 std::to_string(second.pictures.size()) + " draws: not the steps of the same frame";
        return false;
    }
    for (size_t draw = 0; draw < first.pictures.size() && interruptSignal() == 0; draw++) {
        Image images[2];
        if (!readPng(first.pictures[draw], &images[0], error) ||
            !readPng(second.pictures[draw], &images[1], error)) {
            return false;
        }
        // Both pictures must match each other and, after draw 0, the size kept from the draws
        // before.
        if (images[0].width != images[1].width || images[0].height != images[1].height ||
            (draw > 0 && images[0].width != difference->width) ||
            (draw > 0 && images[0].height != difference->height)) {
            *error = "draw " + std::to_string(draw) + ": pictures of " +
                     std::to_string(images[0].width) + " x " + std::to_string(images[0].height) +
                     " and " + std::to_string(images[1].width) + " x " +
                     std::to_string(images[1].height) + " pixels, not the steps of one frame";
            return false;
        }
        difference->width = images[0].width;
        difference->height = images[0].height;
        addDrawComparison(compareImages(images[0], images[1], 0), difference);
    }
    return true;
}

// A null pictureDraw asks for no picture and leaves *picture alone. *error should be empty on
// entry, because it is not cleared here and the fallback message depends on it.
bool compareReplays(const Replayer& first, const Replayer& second, const Trace& trace,
                    const size_t* pictureDraw, StepsDifference* difference, Image* picture,
                    std::string* error) {
    *difference = StepsDifference();
    difference->width = (int)trace.state.width;
    difference->height = (int)trace.state.height;
    size_t draws = 0;
    // Counting the draws in the trace lets a draw number out of range be refused before anything
    // is replayed.
    for (const Call& call : trace.calls) {
        draws += call.name == "DrawPrimitive" ? 1 : 0;
    }
    // No draws is a case of its own, as draws - 1 would wrap around for an unsigned 0.
    if (pictureDraw != nullptr && *pictureDraw >= draws) {
        *error = draws == 0 ? "--draw " + std::to_string(*pictureDraw) + ": the frame has no draws"
                            : "--draw " + std::to_string(*pictureDraw) +
                                  ": the frame has draws 0 to " + std::to_string(draws - 1);
        return false;
    }
    const bool done = replayStepsSideBySide(
        first, second, trace,
        [&](const Step& a, const Step& b) {
            ImageComparison same = compareImages(toImage(a.picture), toImage(b.picture), 0);
            // The count is taken before the difference picture is moved out of the same result.
            addDrawComparison(same, difference);
            if (pictureDraw != nullptr && *pictureDraw == a.draw) {
                *picture = std::move(same.diff);
            }
            return true;
        },
        error);
    // Keeps a reason already given and makes sure that a failure never comes back without one.
    if (!done && error->empty()) {
        *error = "the replays stopped before the frame's end";
    }
    return done;
}

std::string stepsDifferenceText(const std::string& first, const std::string& second,
                                const StepsDifference& difference) {
    // Widened before multiplying, so that the product is not computed in int.
    const uint64_t pixels = (uint64_t)difference.width * (uint64_t)difference.height;
    std::string out = std::to_string(difference.differing.size()) + " draws of " +
                      std::to_string(difference.width) + " x " + std::to_string(difference.height) +
                      " pixels in " + first + " and " + second + "\n";
    // Holds only lines of fixed words and numbers: with two 20-digit numbers the longest is 80
    // characters. The folder names, of any length, go straight into the string.
    char line[96];
    for (size_t draw = 0; draw < difference.differing.size(); draw++) {
        std::snprintf(line, sizeof(line), "  draw %zu: %" PRIu64 " pixels differ\n", draw,
                      difference.differing[draw]);
        out += line;
    }
    if (difference.firstDiffering == difference.differing.size()) {
        out += "no draw makes a difference: the pictures are the same after every draw\n";
    } else {
        out += "first draw that makes a difference: " + std::to_string(difference.firstDiffering) +
               "\n";
    }
    std::snprintf(line, sizeof(line),
                  "after the last draw: %" PRIu64 " of %" PRIu64 " pixels differ\n",
                  difference.differing.back(), pixels);
    out += line;
    return out;
}

// Carries the same figures as the text report, as one JSON object indented by one space and ended
// by a newline.
std::string stepsDifferenceJson(const std::string& first, const std::string& second,
                                const StepsDifference& difference) {
    nlohmann::json out;
    out["first"] = first;
    out["second"] = second;
    out["width"] = difference.width;
    out["height"] = difference.height;
    out["draws"] = difference.differing; // pixels that differ after each draw
    // null stands for "no draw differs"; the internal marker, 3 for a frame of three draws, would
    // look like a draw number to a reader of the JSON.
    if (difference.firstDiffering == difference.differing.size()) {
        out["firstDifferingDraw"] = nullptr;
    } else {
        out["firstDifferingDraw"] = difference.firstDiffering;
    }
    out["differingAfterLastDraw"] = difference.differing.back();
    return out.dump(1) + "\n";
}

// Takes digits only, because std::stoul would also accept leading spaces, a sign or trailing text.
// Nine digits at most keep it from throwing for range: 999999999 fits a 32-bit unsigned long.
bool parseCompareDraw(const std::string& drawText, size_t* draw, std::string* error) {
    if (drawText.empty() || drawText.size() > 9 ||
        drawText.find_first_not_of("0123456789") != std::string::npos) {
        *error = "--draw " + drawText + ": not a draw number";
        return false;
    }
    *draw = (size_t)std::stoul(drawText);
    return true;
}

// Status 1 means that some draw differed, even if later draws cover the difference and the last
// pictures agree. The picture is written before the report is printed, so a failure there leaves
// standard output empty.
int compareCommand(const std::vector<std::string>& folders, const std::string& drawText,
                   const std::string& out, bool asJson) {
    // The output file and the draw number go together: both given or neither.
    if (folders.size() != 2 || out.empty() != drawText.empty()) {
        return refuse("usage: see anemometer-inspect --help for compare");
    }
    size_t chosen = 0;
    std::string error;
    if (!drawText.empty() && !parseCompareDraw(drawText, &chosen, &error)) {
        return refuse(error);
    }
    StepFolder steps[2];
    StepsDifference difference;
    if (!listStepFolder(folders[0], &steps[0], &error) ||
        !listStepFolder(folders[1], &steps[1], &error) ||
        !compareStepFolders(steps[0], steps[1], &difference, &error)) {
        return refuse(error);
    }
    // Must come before any use of the counts, since an interrupted comparison also reports success
    // and may have stopped before draw 0.
    if (interruptSignal() != 0) {
        return interrupted();
    }
    if (!out.empty()) {
        // Checked only now because the number of draws is known from the folders; there is at
        // least one, so the subtraction in the message cannot wrap.
        if (chosen >= difference.differing.size()) {
            return refuse("--draw " + drawText + ": the frame has draws 0 to " +
                          std::to_string(difference.differing.size() - 1));
        }
        // Black where the pictures after that draw agree, red where they differ.
        Image images[2];
        std::vector<uint8_t> png;
        // Read again, since the comparison kept only counts and not the pictures.
        if (!readPng(steps[0].pictures[chosen], &images[0], &error) ||
            !readPng(steps[1].pictures[chosen], &images[1], &error)) {
            return refuse(error);
        }
        if (!encodePng(compareImages(images[0], images[1], 0).diff, &png)) {
            return refuse(out + ": the PNG encoder failed");
        }
        if (!writeFileAtomically(out, png, &error)) {
            return refuse(error);
        }
    }
    const std::string report =
        asJson ? stepsDifferenceJson(steps[0].folder, steps[1].folder, difference)
               : stepsDifferenceText(steps[0].folder, steps[1].folder, difference);
    std::fputs(report.c_str(), stdout);
    // As diff(1) and cmp(1): 0 when the pictures are the same, 1 when they
    // differ (trouble is 2).
    return difference.firstDiffering < difference.differing.size() ? 1 : 0;
}

} // namespace inspect
