#pragma once
// The movie and midi commands.
namespace lumeno::movie {

void RegisterMovieCommands();

}  // namespace lumeno::movie
