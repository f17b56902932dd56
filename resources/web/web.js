// The transfer page: lists the library level by level and uploads files into
// the top-level documents folder. Names are only ever inserted as text; every
// text of the page comes from the app (the server fills them into the page in
// the app's language).
//
// Each folder or document opened is a place in the browser's history: its
// address is "#/<key>/<key>..." (the keys from the top down), so Back, Forward,
// reload and bookmarks show the same place. The crumbs, the list and any
// message always belong to the place the address names. Whatever brings a
// place up, its names come from the app as it is now: a place renamed shows
// its new name, a place gone shows the nearest level above it that is left.
//
// The app is away when it cannot be reached or gives no answer within a few
// seconds (stopped, asleep, off the network): the page says so, tries again
// by itself, and takes the message down once the app answers. An upload is
// never given up while its connection holds: an app stopped with its port
// open takes it in and saves it once it goes on, and the page then says so.
(function () {
  'use strict';
  var texts = document.getElementById('texts').dataset;
  var items = document.getElementById('items');
  var crumbs = document.getElementById('crumbs');
  var rootCrumb = document.getElementById('root-crumb');
  var empty = document.getElementById('empty');
  var errorBox = document.getElementById('list-error');
  var errorText = document.getElementById('list-error-text');
  var whereHere = document.getElementById('upload-where-here');
  var input = document.getElementById('upload-file');
  var chosen = document.getElementById('chosen-name');
  var status = document.getElementById('upload-status');
  var baseTitle = document.title;
  var retryAfterMs = 3000;
  var answerWithinMs = 5000;
  var probeEveryMs = 2000;

  function fill(format, name) { return format.split('%@').join(name); }

  function text(tag, value, cls) {
    var el = document.createElement(tag);
    el.textContent = value;
    if (cls) el.className = cls;
    return el;
  }

  function sizeText(bytes) {
    if (bytes >= 1000000) return (bytes / 1000000).toFixed(2) + ' MB';
    return (bytes / 1000).toFixed(2) + ' KB';
  }

  // ---- places and addresses ----
  // A place is the trail of steps below the top: [{pk, name}], name null
  // while not yet known (an address typed in or bookmarked).

  function addressOf(trail) {
    if (!trail.length) return location.pathname + location.search;
    return '#/' + trail.map(function (s) { return encodeURIComponent(s.pk); }).join('/');
  }

  function keysInAddress() {
    var hash = location.hash.replace(/^#\/?/, '');
    if (!hash) return [];
    return hash.split('/').filter(Boolean).map(function (part) {
      try { return decodeURIComponent(part); } catch (e) { return part; }
    });
  }

  function sameKeys(trail, keys) {
    return trail.length === keys.length && trail.every(function (s, i) { return s.pk === keys[i]; });
  }

  // The place the address names, with the names history kept for it (shown
  // only while the app cannot be asked).
  function placeInAddress() {
    var keys = keysInAddress();
    var kept = history.state && history.state.trail;
    if (kept && sameKeys(kept, keys)) return kept;
    return keys.map(function (pk) { return { pk: pk, name: null }; });
  }

  // ---- the server ----

  // Asks the app. Resolves with what read makes of its answer; rejects with
  // {unreachable} when the app is away: no answer within answerWithinMs or,
  // for a request that may rightly take longer (an upload, given onAway), a
  // connection that fails. Such a request is not given up while it waits:
  // onAway is called whenever a probe sent meanwhile gets no answer, and its
  // answer still comes once the app goes on.
  function ask(url, options, read, onAway) {
    var controller = new AbortController();
    var opts = Object.assign({}, options, { signal: controller.signal });
    var abort = function () { controller.abort(); };
    var stop = onAway ? watch(onAway) : (function (timer) {
      return function () { clearTimeout(timer); };
    })(setTimeout(abort, answerWithinMs));
    return fetch(url, opts).then(read).then(
      function (value) { stop(); return value; },
      function (failure) {
        stop();
        if (controller.signal.aborted || typeof failure !== 'object' || !failure || !('status' in failure))
          throw { unreachable: true };
        throw failure;
      });
  }

  // Probes the app every probeEveryMs until the returned stop is called;
  // calls away each time a probe gets no answer.
  function watch(away) {
    var stopped = false, timer = null;
    function next() { if (!stopped) timer = setTimeout(probe, probeEveryMs); }
    function probe() {
      ask('/web.css', { cache: 'no-store' }, function (r) { return r.arrayBuffer(); }).then(next, function () {
        if (!stopped) away();
        next();
      });
    }
    timer = setTimeout(probe, probeEveryMs);
    return function () { stopped = true; clearTimeout(timer); };
  }

  // Resolves with the list, or rejects with {unreachable} or {status}.
  function listOf(pk) {
    var url = '/list' + (pk ? '?pk=' + encodeURIComponent(pk) + '&path=' + encodeURIComponent(pk) : '');
    return ask(url, { headers: { Accept: 'application/json' }, cache: 'no-store' }, function (r) {
      if (!r.ok) throw { status: r.status };
      return r.json().then(function (list) {
        answered();
        return list;
      }, function (e) {
        if (e && e.name === 'SyntaxError') throw { status: r.status };  // an answer, but not a list
        throw e;
      });
    });
  }

  // The place as the app has it now, with its list: each step is named from
  // the level above it, from the top down. The way stops at the first step
  // its level no longer holds; the list is then that level's.
  function placeNow(trail) {
    var named = [];
    function from(list) {
      var step = trail[named.length];
      var found = step && list.filter(function (item) {
        return item.pk === step.pk && (item.kindType === 'folder' || item.kindType === 'doc');
      })[0];
      if (!found) return { trail: named, list: list };
      named.push({ pk: found.pk, name: found.name });
      return listOf(found.pk).then(from);
    }
    return listOf('').then(from);
  }

  // ---- drawing ----

  function link(trail, label, cls) {
    var a = text('a', label, cls);
    a.href = addressOf(trail);
    a.addEventListener('click', function (e) {
      if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      navigate(trail);
    });
    return a;
  }

  function fileLink(route, path, label) {
    var a = text('a', label);
    a.href = route + '?path=' + encodeURIComponent(path);
    if (route === '/download') a.setAttribute('download', '');
    else a.target = '_blank';
    return a;
  }

  function drawPlace(trail) {
    while (crumbs.lastChild !== rootCrumb) crumbs.removeChild(crumbs.lastChild);
    trail.forEach(function (step, i) {
      crumbs.appendChild(text('span', '/', 'separator'));
      var label = step.name === null ? '…' : step.name;
      if (i === trail.length - 1) {
        var here = text('span', label, 'here');
        here.setAttribute('aria-current', 'page');
        crumbs.appendChild(here);
      } else {
        crumbs.appendChild(link(trail.slice(0, i + 1), label));
      }
    });
    var last = trail.length ? trail[trail.length - 1] : null;
    document.title = last && last.name !== null ? last.name + ' – ' + baseTitle : baseTitle;
    whereHere.hidden = !last;
    whereHere.textContent = last ? fill(texts.uploadWhereInFolder, last.name === null ? '…' : last.name) : '';
  }

  function drawList(trail, list) {
    items.textContent = '';
    list.forEach(function (item) {
      var li = document.createElement('li');
      var name = text('span', '', 'name');
      li.appendChild(name);
      if (item.kindType === 'folder' || item.kindType === 'doc') {
        name.appendChild(link(trail.concat([{ pk: item.pk, name: item.name }]), item.name, item.kindType));
        li.appendChild(text('span', String(item.count), 'meta'));
      } else {
        name.appendChild(text('span', item.name));
        li.appendChild(text('span', sizeText(item.size || 0), 'meta'));
        var actions = text('span', '', 'actions');
        actions.appendChild(fileLink('/openfile', item.path, texts.open));
        actions.appendChild(fileLink('/download', item.path, texts.download));
        li.appendChild(actions);
      }
      li.dataset.kind = item.kindType || 'page';
      items.appendChild(li);
    });
    empty.hidden = list.length > 0;
  }

  // ---- showing a place ----

  var latest = 0;
  var shown = [];
  var retryTimer = null;

  // Shows the place: its crumbs and its list together, or its crumbs and a
  // message. Only the latest place asked for is drawn: an answer that comes
  // after another place was opened is dropped.
  function show(trail) {
    var ticket = ++latest;
    clearTimeout(retryTimer);
    shown = trail;
    placeNow(trail).then(function (now) {
      if (ticket !== latest) return;
      shown = now.trail;
      history.replaceState({ trail: now.trail }, '', addressOf(now.trail));
      drawPlace(now.trail);
      drawList(now.trail, now.list);
      errorBox.hidden = true;
    }).catch(function (failure) {
      if (ticket !== latest) return;
      drawPlace(shown);
      items.textContent = '';
      empty.hidden = true;
      var again = failure.unreachable || failure.status === 503;
      errorText.textContent = failure.unreachable ? texts.unreachable
                            : failure.status === 503 ? texts.busy : texts.listFailed;
      errorBox.hidden = false;
      // The app comes back by itself (opened again, Wi-Fi Transfer on): so does the page.
      if (again) retryTimer = setTimeout(function () { if (ticket === latest) show(shown); }, retryAfterMs);
    });
  }

  function navigate(trail) {
    if (!sameKeys(trail, keysInAddress())) history.pushState({ trail: trail }, '', addressOf(trail));
    show(trail);
  }

  rootCrumb.href = addressOf([]);
  rootCrumb.addEventListener('click', function (e) {
    if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    navigate([]);
  });
  document.getElementById('retry-button').addEventListener('click', function () { show(shown); });
  window.addEventListener('popstate', function () { show(placeInAddress()); });

  // ---- upload ----

  // The upload message says what happened last. A message that the app is
  // away goes when the app answers again: while it shows, the page keeps
  // asking, whatever the list is doing.
  var sayingAway = false;
  var backTimer = null;
  // The upload under way (its file), and which choice of file is current.
  var pending = null;
  var choice = 0;

  function say(message, isError, isAway) {
    status.textContent = message;
    status.className = isError ? 'error' : '';
    status.hidden = false;
    sayingAway = !!isAway;
    clearTimeout(backTimer);
    if (sayingAway) backTimer = setTimeout(askWhetherBack, retryAfterMs);
  }

  // The top's list: an answer means the app is there and its library free
  // (a list answered takes the message down).
  function askWhetherBack() {
    if (!sayingAway) return;
    listOf('').catch(function () {
      if (sayingAway) backTimer = setTimeout(askWhetherBack, retryAfterMs);
    });
  }

  // The app answers again: an upload still under way is said to be so.
  function answered() {
    if (sayingAway && pending) say(fill(texts.uploading, pending.name), false);
    else if (sayingAway) status.hidden = true;
    sayingAway = false;
    clearTimeout(backTimer);
  }

  input.addEventListener('change', function () {
    ++choice;
    chosen.textContent = input.files.length ? input.files[0].name : texts.noFileChosen;
    status.hidden = true;
    sayingAway = false;
    clearTimeout(backTimer);
  });

  // The name the file was saved under: another than its own when that was taken.
  function savedName(r) {
    try { return decodeURIComponent(r.headers.get('X-Saved-Name') || ''); } catch (e) { return ''; }
  }

  function uploadFailure(r, name) {
    if (r.headers.get('X-Failure-Reason') === 'name-too-long') return fill(texts.nameTooLong, name);
    if (r.status === 403) return fill(texts.nameNotAllowed, name);
    if (r.status === 413) return fill(texts.fileTooLarge, name);
    if (r.status === 503) return texts.busy;
    return fill(texts.uploadFailed, name);
  }

  document.getElementById('upload-form').addEventListener('submit', function (e) {
    e.preventDefault();
    if (!input.files.length) {
      say(texts.chooseFileFirst, true);
      return;
    }
    // One upload at a time: a second click while one waits for its answer
    // would save the same file twice once the app takes both.
    if (pending) {
      if (sayingAway) say(texts.unreachable, true, true);
      else say(fill(texts.uploading, pending.name), false);
      return;
    }
    var file = input.files[0];
    var chosenAs = choice;
    var form = new FormData();
    form.append('path', '/');
    form.append('files[]', file);
    pending = file;
    say(fill(texts.uploading, file.name), false);
    var away = function () { if (!sayingAway) say(texts.unreachable, true, true); };
    ask('/upload', { method: 'POST', body: form, headers: { Accept: 'application/json' } }, function (r) { return r; },
        away).then(
      function (r) {
        pending = null;
        if (!r.ok) {
          say(uploadFailure(r, file.name), true, r.status === 503);
          return;
        }
        say(fill(texts.uploaded, savedName(r) || file.name), false);
        // The file is done with, unless another was chosen meanwhile.
        if (chosenAs === choice) {
          input.value = '';
          chosen.textContent = texts.noFileChosen;
        }
      },
      function () {
        pending = null;
        say(texts.unreachable, true, true);
      });
  });

  show(placeInAddress());
})();
