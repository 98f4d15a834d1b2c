#pragma once

// A user's sex as the people pages and the people search number it (a page's "Sex" text "1" or
// "2", the search's condition).
enum UserSex { SexNotGiven = 0, SexMale = 1, SexFemale = 2 };
