#pragma once

// Everything the game's asset folder needs that is drawn or synthesised
// rather than written by hand: interface art, the menu's backdrop, sound
// effects and music. Each file is one job; jobs share nothing, so they run
// on as many threads as asked and the output never depends on the order.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mkcontent {

struct ContentJob {
    std::string path; // relative to the asset folder
    std::function<bool(const std::filesystem::path& file, std::string& error)> write;
};

class Canvas;

// A job that paints a picture and writes it as PNG.
ContentJob ImageJob(std::string path, std::function<Canvas()> paint);
// A job that writes a text file as it stands.
ContentJob TextJob(std::string path, std::string text);

// The jobs for one seed, in a fixed order.
std::vector<ContentJob> GameContentJobs(uint64_t seed);

// Runs the jobs into folder on up to threads threads; false with the first
// failure's reason.
bool WriteGameContent(const std::filesystem::path& folder, uint64_t seed, int threads, std::string& error);

} // namespace mkcontent
