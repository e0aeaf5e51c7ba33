#pragma once
// Shared test helpers live in the headers beside this one.
