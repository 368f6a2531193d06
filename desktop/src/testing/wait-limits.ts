// A busy machine (the end-to-end tests and builds that run beside the unit tests) can stretch a
// render well past the testing library's 1 s default for waitFor and findBy; a wait still ends
// as soon as its check passes, so only a failing test takes the longer limit.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 10000 });
