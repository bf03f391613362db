// The program's own side of the web page, run inside zorvex.js before the
// program starts: the test hooks from the page's address, and the
// preference folder (the high scores) kept in the browser's storage.
Module.preRun = Module.preRun || [];

// SDL keeps the preference folder under /libsdl; the whole of it lives in
// IndexedDB. Syncs run one after another, never two at once.
var zvStoreQueue = Promise.resolve();
function zvStoreSync(populate) {
  zvStoreQueue = zvStoreQueue.then(function () {
    return new Promise(function (done) {
      FS.syncfs(populate, function (err) {
        if (err) console.warn('storage: ' + (err.message || err));
        zvNoteStamps();
        done();
      });
    });
  });
  return zvStoreQueue;
}

// The storage copies a file only when its time stamp differs from the stored
// one's, and a clock can stand still (or two saves fall in one millisecond):
// each file saved is stamped later than the copy last read or written.
var zvStamps = {};
function zvNoteStamps() {
  zvStamps = {};
  (function walk(dir) {
    var names;
    try { names = FS.readdir(dir); } catch (e) { return; }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      var st = FS.stat(path);
      if (FS.isDir(st.mode)) walk(path);
      else zvStamps[path] = st.mtime.getTime();
    });
  })('/libsdl');
}
function zvRestamp(path) {
  try {
    var was = zvStamps[path] || 0;
    var st = FS.stat(path);
    var t = Math.max(Date.now(), st.mtime.getTime(), was + 1);
    FS.utime(path, t, t);
  } catch (e) { /* removed: nothing to stamp */ }
}

// Two tabs of the page: a save tells the others, which read the stored
// folder again. Where the browser has the Web Locks API, every read and
// every save holds the one storage lock of the page's site: a save reads the
// stored folder, merges its scores into the file and writes the folder back
// before any other tab reads or saves, so no tab's save undoes another's.
var zvLocks = typeof navigator !== 'undefined' && navigator.locks && navigator.locks.request
  ? navigator.locks : null;
function zvLocked(work) {
  return zvLocks ? zvLocks.request('zorvex-store', work) : work();
}
var zvChannel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel('zorvex-store') : null;
function zvTellOthers() {
  Module.storedSaves++;
  if (zvChannel) zvChannel.postMessage('saved');
}
if (zvChannel) {
  zvChannel.onmessage = function () {
    zvLocked(function () { return zvStoreSync(true); }).then(function () {
      Module.storeReads = (Module.storeReads || 0) + 1;
    });
  };
}
Module.storedSaves = 0;  // saves written through so far
var zvSavedUnderLock = [];
// After each save of a file: under the lock, noted for the lock's holder;
// otherwise written through at once.
Module.storeSaved = function (path, underLock) {
  // Files outside the stored folder (a test's screenshot) stay in memory.
  if (path.indexOf('/libsdl/') !== 0) return;
  if (underLock) {
    zvSavedUnderLock.push(path);
    return;
  }
  zvRestamp(path);
  zvStoreSync(false).then(zvTellOthers);
};
// The program asks for the lock to run its waiting saves (media_with_lock).
Module.storeLock = zvLocks ? function () {
  zvLocked(function () {
    return zvStoreSync(true).then(function () {
      zvSavedUnderLock = [];
      if (!Module['_media_web_run_locked']()) return;
      var saved = zvSavedUnderLock;
      zvSavedUnderLock = [];
      if (!saved.length) return;
      saved.forEach(zvRestamp);
      return zvStoreSync(false).then(zvTellOthers);
    });
  });
} : null;

Module.preRun.push(function () {
  // ?PORT_ROUND=2&PORT_TICKS=300&PORT_SHOT=/shot.ppm sets what the
  // program reads from its environment.
  var params = new URLSearchParams(location.search);
  ['PORT_SHOT', 'PORT_ROUND', 'PORT_TICKS', 'PORT_FIRE', 'ZORVEX_SHOT_SELECT'].forEach(function (name) {
    if (params.has(name)) ENV[name] = params.get(name);
  });
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  // The stored scores are read before the program starts.
  addRunDependency('zorvex-store');
  zvLocked(function () { return zvStoreSync(true); }).then(function () {
    removeRunDependency('zorvex-store');
  });
});
